// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_PROVIDERFIXTURES_H
#define AMBRIX_PROVIDERFIXTURES_H

#include <AmbrixCore/Provider>

#include <QtCore/QByteArray>
#include <QtCore/QMetaObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>

namespace AmbrixTest {

// The audit directory as an application finds it, without a trailing slash.
inline QString auditDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ambrix/audit");
}

// The payload of \a mode, asked for by name as the configuration widget does.
inline QByteArray payloadOf(Ambrix::Provider &provider, Ambrix::Provider::TelemetryMode mode)
{
    QByteArray payload;
    if (!QMetaObject::invokeMethod(&provider, "jsonData", Qt::DirectConnection, Q_RETURN_ARG(QByteArray, payload),
                                   Q_ARG(Ambrix::Provider::TelemetryMode, mode)))
        qFatal("jsonData is not invokable by name");
    return payload;
}

} // namespace AmbrixTest

#endif
