// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers
// Internal header, not part of the public API.

#ifndef AMBRIX_QMLPROPERTYSOURCE_P_H
#define AMBRIX_QMLPROPERTYSOURCE_P_H

#include "qmlabstractdatasource_p.h"

#include <AmbrixCore/abstractdatasource.h>

#include <QtCore/QString>
#include <QtCore/QVariant>

// The core source behind "PropertySource": reports whatever QML last wrote.
class CustomPropertySource : public Ambrix::AbstractDataSource
{
public:
    CustomPropertySource();
    ~CustomPropertySource() override;

    QString name() const override;
    // The setters here store without comparing or notifying; both are left to the QML wrapper.
    void setName(const QString &name);
    // Must be filled in from QML: the provider skips a source whose description is empty.
    QString description() const override;
    void setDescription(const QString &description);
    QVariant data() override;
    // Const counterpart of data(), used by the wrapper to read the value and to compare it before
    // a write.
    QVariant value() const;
    void setValue(const QVariant &value);

private:
    // Invalid until QML writes a value.
    QVariant m_value;
    QString m_name;
    QString m_description;
};

namespace Ambrix {

// The QML element that owns a CustomPropertySource until a provider receives it. Each property has
// its own signal, so a frequent change of data does not make bindings on the name or description
// evaluate again.
class QmlPropertySource : public Ambrix::QmlAbstractDataSource
{
    Q_OBJECT
    Q_PROPERTY(QString sourceId READ sourceId WRITE setSourceId NOTIFY idChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(QVariant data READ data WRITE setData NOTIFY dataChanged)

public:
    explicit QmlPropertySource(QObject *parent = nullptr);

    QString sourceId() const;
    void setSourceId(const QString &id);
    QString name() const;
    void setName(const QString &name);
    QString description() const;
    void setDescription(const QString &description);
    QVariant data() const;
    // Script values are turned into plain variants before they are stored.
    void setData(const QVariant &data);

Q_SIGNALS:
    void idChanged(const QString &id);
    void nameChanged(const QString &name);
    void descriptionChanged(const QString &description);
    // Carries the stored, converted value, which may differ in type from the one written.
    void dataChanged(const QVariant &data);

private:
    CustomPropertySource *source() const;
};

} // namespace Ambrix

#endif
