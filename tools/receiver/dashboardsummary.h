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
#include <QtCore/QUtf8StringView>

namespace simdjson::dom {
class element;
}

namespace Ambrix {

// What the dashboard shows of one product. The database keeps its counts
// up to date with every commit (see contributions()), so reading it never
// means reading the payloads.
class DashboardSummary
{
public:
    // One count a submission adds to: a facet ("day", "mode", "reported" or a
    // field's key) and its value.
    using Contribution = QPair<QString, QString>;

    DashboardSummary();

    static QList<Contribution> contributions(const QDateTime &received, const QJsonObject &payload);
    static QList<Contribution> contributions(const QDateTime &received, const simdjson::dom::element &payload);
    // Whether contributions() reads the payload's member \a key beyond its presence.
    static bool readsMember(QUtf8StringView key);

    void add(const QDateTime &received, const QJsonObject &payload);
    void setTotals(qint64 count, const QDateTime &first, const QDateTime &last);
    void addCount(const QString &facet, const QString &value, qint64 count);
    qint64 count() const { return m_count; }
    // Counts below \a minimum are left out, so no small group stands out.
    QJsonObject toJson(qint64 minimum = 1) const;

    // The highest telemetry mode the payload shows the client was in, by the
    // built-in sources it holds; "Unknown" when it holds only others.
    static QString modeReached(const QJsonObject &payload);

private:
    struct Distribution
    {
        QHash<QString, qint64> counts;
        qint64 reported = 0;
    };

    qint64 m_count = 0;
    QDateTime m_first;
    QDateTime m_last;
    QMap<QString, qint64> m_days;
    QHash<QString, qint64> m_modes;
    QList<Distribution> m_fields;
};

} // namespace Ambrix

#endif
