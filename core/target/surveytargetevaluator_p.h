// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SURVEYTARGETEVALUATOR_P_H
#define AMBRIX_SURVEYTARGETEVALUATOR_P_H

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVarLengthArray>
#include <QtCore/QVariant>

#include <utility>

namespace Ambrix {

class SurveyTargetExpressionDataProvider;
class SurveyTargetExpressionNode;

// Decides whether a parsed survey target holds, reading each data source at most once.
class SurveyTargetEvaluator
{
public:
    SurveyTargetEvaluator();
    ~SurveyTargetEvaluator();

    void setDataProvider(SurveyTargetExpressionDataProvider *provider);
    bool evaluate(const SurveyTargetExpressionNode *node);
    // The value a term node stands for; invalid for any other node.
    QVariant termValue(const SurveyTargetExpressionNode *node);

private:
    Q_DISABLE_COPY_MOVE(SurveyTargetEvaluator)

    bool compare(const SurveyTargetExpressionNode *node);
    // The reference stays valid until the next call.
    const QVariant &cachedData(const QString &sourceId);

    SurveyTargetExpressionDataProvider *m_provider = nullptr;
    // A target names a handful of sources, for which a QHash would cost more
    // than the whole parse; the hash takes over beyond those few.
    QVarLengthArray<std::pair<QString, QVariant>, 8> m_firstSources;
    QHash<QString, QVariant> m_cache;
};

} // namespace Ambrix

#endif
