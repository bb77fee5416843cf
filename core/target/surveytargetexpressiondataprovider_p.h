// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SURVEYTARGETEXPRESSIONDATAPROVIDER_P_H
#define AMBRIX_SURVEYTARGETEXPRESSIONDATAPROVIDER_P_H

#include <QtCore/QString>
#include <QtCore/QVariant>

namespace Ambrix {

// Where target expressions read a data source's current value by id.
class SurveyTargetExpressionDataProvider
{
public:
    virtual ~SurveyTargetExpressionDataProvider() = default;
    virtual QVariant dataForSource(const QString &sourceId) = 0;
};

} // namespace Ambrix

#endif
