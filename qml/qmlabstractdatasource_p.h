// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers
// Internal header, not part of the public API.

#ifndef AMBRIX_QMLABSTRACTDATASOURCE_P_H
#define AMBRIX_QMLABSTRACTDATASOURCE_P_H

#include <AmbrixCore/provider.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/QQmlParserStatus>

namespace Ambrix {

class AbstractDataSource;

// The QML face of one core data source. Until the source is handed to a
// provider the wrapper owns it; from then on the provider does.
class QmlAbstractDataSource : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(Ambrix::Provider::TelemetryMode mode READ telemetryMode WRITE setTelemetryMode NOTIFY telemetryModeChanged)

public:
    QmlAbstractDataSource(AbstractDataSource *source, QObject *parent);
    ~QmlAbstractDataSource() override;

    // Null once the provider that received the source has deleted it.
    AbstractDataSource *wrappedSource() const;

    Provider::TelemetryMode telemetryMode() const;
    void setTelemetryMode(Provider::TelemetryMode mode);

    // The provider the source was handed to, or null.
    Provider *receiver() const;
    bool wasHandedOver() const;
    void handOver(Provider *provider);
    void sourceDeleted();

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void telemetryModeChanged();

protected:
    // Writes value into source through set unless the source is gone or get
    // already reads it; true if it wrote, so that the caller can notify.
    template <typename Source, typename Getter, typename Setter, typename Value>
    static bool assign(Source *source, Getter get, Setter set, const Value &value)
    {
        if (!source || (source->*get)() == value)
            return false;
        (source->*set)(value);
        return true;
    }

private:
    void warnIfSkipped() const;

    AbstractDataSource *m_source;
    QPointer<Provider> m_receiver;
    bool m_handedOver = false;
    bool m_complete = true;
};

} // namespace Ambrix

#endif
