// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_RECEIVER_DASHBOARDSUMMARY_H
#define AMBRIX_RECEIVER_DASHBOARDSUMMARY_H

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

namespace Ambrix {

// What the dashboard shows of one product, folded submission by submission
// from the stored payloads, so that a growing database is read only once.
class DashboardSummary
{
public:
    DashboardSummary();

    void add(const QDateTime &received, const QJsonObject &payload);
    int count() const { return m_count; }
    QJsonObject toJson() const;

    // The highest telemetry mode the payload shows the client was in, by the
    // built-in sources it holds; "Unknown" when it holds only others.
    static QString modeReached(const QJsonObject &payload);

private:
    struct Distribution
    {
        QHash<QString, int> counts;
        int reported = 0;
    };

    int m_count = 0;
    QDateTime m_first;
    QDateTime m_last;
    QMap<QString, int> m_days;
    QHash<QString, int> m_modes;
    QList<Distribution> m_fields;
};

} // namespace Ambrix

#endif
