// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "target/surveytargetcheck_p.h"

#include <QtCore/QVariant>

namespace Ambrix {

namespace {
// Qt's message handler is a plain function without a context argument, so handle() finds the
// object to fill through this pointer.
SurveyTargetMessages *currentCapture = nullptr;
}

SurveyTargetMessages::SurveyTargetMessages()
{
    Q_ASSERT(!currentCapture);
    currentCapture = this;
    m_previousHandler = qInstallMessageHandler(&SurveyTargetMessages::handle);
}

SurveyTargetMessages::~SurveyTargetMessages()
{
    finish();
}

QByteArrayList SurveyTargetMessages::finish()
{
    // The destructor calls finish() again; the flag keeps that second call from putting the old
    // handler back over one installed in between.
    if (m_capturing) {
        qInstallMessageHandler(m_previousHandler);
        currentCapture = nullptr;
        m_capturing = false;
    }
    return m_messages;
}

void SurveyTargetMessages::handle(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (currentCapture && message != QLatin1String("TERM"))
        currentCapture->m_messages.append(message.toUtf8());
}

JsonPayloadDataProvider::JsonPayloadDataProvider(const QJsonObject &payload)
    : m_payload(payload)
{
}

QVariant JsonPayloadDataProvider::dataForSource(const QString &sourceId)
{
    const auto it = m_payload.constFind(sourceId);
    // A missing member gives an invalid variant, for which the evaluator's compare() returns
    // false, even for NotEqual.
    return it == m_payload.constEnd() ? QVariant() : it->toVariant();
}

} // namespace Ambrix
