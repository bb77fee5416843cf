// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SURVEYTARGETCHECK_P_H
#define AMBRIX_SURVEYTARGETCHECK_P_H

#include "target/surveytargetexpressiondataprovider_p.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QJsonObject>
#include <QtCore/QtGlobal>

namespace Ambrix {

// For programs that check targets outside an application (the receiver, the
// ambrix command): what the parser and the evaluator log while an object of
// this class lives is kept here instead of reaching the program's output.
// One at a time, on one thread.
class SurveyTargetMessages
{
public:
    SurveyTargetMessages();
    ~SurveyTargetMessages();

    // The messages said so far, in order, without the per-comparison "TERM"
    // trace; ends the capture.
    QByteArrayList finish();

private:
    Q_DISABLE_COPY_MOVE(SurveyTargetMessages)

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QtMessageHandler m_previousHandler = nullptr;
    QByteArrayList m_messages;
    bool m_capturing = true;
};

// The sources' values as a feedback server received them: one member per
// source id.
class JsonPayloadDataProvider : public SurveyTargetExpressionDataProvider
{
public:
    explicit JsonPayloadDataProvider(const QJsonObject &payload);
    QVariant dataForSource(const QString &sourceId) override;

private:
    QJsonObject m_payload;
};

} // namespace Ambrix

#endif
