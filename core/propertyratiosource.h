// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_PROPERTYRATIOSOURCE_H
#define AMBRIX_PROPERTYRATIOSOURCE_H

#include <AmbrixCore/abstractdatasource.h>
#include <AmbrixCore/ambrixcore_export.h>

// Tracks how an object's time divides among the values of one of its properties, each value
// reported under a text. The bookkeeping and the watched object's state sit in the private class.
QT_BEGIN_NAMESPACE
class QObject;
QT_END_NAMESPACE

namespace Ambrix {

class PropertyRatioSourcePrivate;

class AMBRIXCORE_EXPORT PropertyRatioSource : public AbstractDataSource
{
public:
    PropertyRatioSource(QObject *object, const char *propertyName, const QString &id);

    // Tracked through a QPointer, which becomes null once the object is deleted.
    QObject *object() const;
    void setObject(QObject *object);

    QString propertyName() const;
    void setPropertyName(const QString &name);

    void addValueMapping(const QVariant &value, const QString &text);

    QString name() const override;
    void setName(const QString &name);

    QString description() const override;
    void setDescription(const QString &description);

    QVariant data() override;

protected:
    // Provider enters the settings group for this source's id before it calls load() or store().
    void loadImpl(QSettings *settings) override;
    void storeImpl(QSettings *settings) override;
    void resetImpl(QSettings *settings) override;

private:
    Q_DECLARE_PRIVATE(PropertyRatioSource)
};

} // namespace Ambrix

#endif
