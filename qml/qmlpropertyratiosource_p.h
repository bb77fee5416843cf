// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers
// Internal header, not part of the public API.

#ifndef AMBRIX_QMLPROPERTYRATIOSOURCE_P_H
#define AMBRIX_QMLPROPERTYRATIOSOURCE_P_H

#include "qmlabstractdatasource_p.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

namespace Ambrix {

// Declares the QML element for a source set up with an object, a property name and mappings from
// values to names. The element stores none of these itself: they live in the core source held by
// the base class, for which this forward declaration is enough.
class PropertyRatioSource;

class QmlPropertyRatioSource : public Ambrix::QmlAbstractDataSource
{
    Q_OBJECT
    Q_PROPERTY(QString sourceId READ sourceId WRITE setSourceId NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QObject *object READ object WRITE setObject NOTIFY changed)
    Q_PROPERTY(QString propertyName READ propertyName WRITE setPropertyName NOTIFY changed)

public:
    explicit QmlPropertyRatioSource(QObject *parent = nullptr);

    QString sourceId() const;
    // While the identifier is empty the provider skips the source, and the base class warns about
    // it.
    void setSourceId(const QString &id);
    QString name() const;
    void setName(const QString &name);
    QString description() const;
    void setDescription(const QString &description);
    QObject *object() const;
    void setObject(QObject *object);
    QString propertyName() const;
    void setPropertyName(const QString &name);

    // Mappings are no property, so QML has to add them by a call from script.
    Q_INVOKABLE void addValueMapping(const QVariant &value, const QString &name);

Q_SIGNALS:
    // Shared by all five properties: a change to one makes bindings on the others evaluate again
    // too.
    void changed();

private:
    PropertyRatioSource *source() const;
};

} // namespace Ambrix

#endif
