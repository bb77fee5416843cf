// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_TELEMETRYPAYLOAD_P_H
#define AMBRIX_TELEMETRYPAYLOAD_P_H

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace Ambrix {

// The exact payload a provider would send at a telemetry mode, for a page
// that shows the user what leaves the machine. The provider offers it to its
// own configuration screens only, by name.
class TelemetryPayload : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(int mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString json READ json NOTIFY jsonChanged)

public:
    explicit TelemetryPayload(QObject *parent = nullptr);

    QObject *provider() const;
    void setProvider(QObject *provider);
    int mode() const;
    void setMode(int mode);
    QString json() const;

    // Reads the payload again: the sources' values change as the application runs.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void providerChanged();
    void modeChanged();
    void jsonChanged();

private:
    QPointer<QObject> m_provider;
    QMetaObject::Connection m_sourcesConnection;
    int m_mode = 0;
    QString m_json;
};

} // namespace Ambrix

#endif
