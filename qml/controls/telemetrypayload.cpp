// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "telemetrypayload_p.h"

#include <AmbrixCore/provider.h>

namespace Ambrix {

// Keeps a JSON text in step with a provider and a mode. A new provider, a new mode or the
// provider's dataSourcesChanged leads to refresh(), which asks the provider for its payload and
// emits jsonChanged only if the text differs from the cached one.
TelemetryPayload::TelemetryPayload(QObject *parent)
    : QObject(parent)
{
}

QObject *TelemetryPayload::provider() const
{
    return m_provider;
}

void TelemetryPayload::setProvider(QObject *provider)
{
    if (provider == m_provider)
        return;
    // Without this, source changes in the previous provider would still cause refreshes here.
    disconnect(m_sourcesConnection);
    m_provider = qobject_cast<Provider *>(provider);
    if (auto *feedbackProvider = qobject_cast<Provider *>(provider))
        m_sourcesConnection = connect(feedbackProvider, &Provider::dataSourcesChanged, this, &TelemetryPayload::refresh);
    Q_EMIT providerChanged();
    refresh();
}

int TelemetryPayload::mode() const
{
    return m_mode;
}

void TelemetryPayload::setMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
    refresh();
}

QString TelemetryPayload::json() const
{
    return m_json;
}

void TelemetryPayload::refresh()
{
    // Stays empty without a provider, at NoTelemetry or if the call by name fails, so the text is
    // then cleared.
    QByteArray data;
    if (m_provider && m_mode != Provider::NoTelemetry) {
        // The direct call fills data before the next statement reads it.
        QMetaObject::invokeMethod(m_provider, "jsonData", Qt::DirectConnection, Q_RETURN_ARG(QByteArray, data),
                                  Q_ARG(Ambrix::Provider::TelemetryMode, Provider::TelemetryMode(m_mode)));
    }
    const QString json = QString::fromUtf8(data);
    if (json == m_json)
        return;
    m_json = json;
    Q_EMIT jsonChanged();
}

} // namespace Ambrix
