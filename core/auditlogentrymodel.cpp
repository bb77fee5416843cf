// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "auditlogentrymodel_p.h"

#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <functional>

using namespace Ambrix;

namespace {

const QString logSuffix = QStringLiteral(".log");
const QString timeFormat = QStringLiteral("yyyyMMdd-hhmmss");

constexpr qint64 msecsPerDay = 24 * 60 * 60 * 1000;
const qint64 julianDayOf1970 = QDate(1970, 1, 1).toJulianDay();

qint64 wallTimeOf(QDate date, QTime time)
{
    return (date.toJulianDay() - julianDayOf1970) * msecsPerDay + time.msecsSinceStartOfDay();
}

int digits(const QChar *text, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (text[i].unicode() - u'0');
    return value;
}

// Reads a stem that is exactly yyyyMMdd-hhmmss in ASCII digits. Returns false
// for any other shape, which the general parser then decides on.
bool parseStrictStem(QStringView stem, QDate *date, QTime *time)
{
    if (stem.size() != 15)
        return false;
    for (qsizetype i = 0; i < 15; ++i) {
        const char16_t c = stem[i].unicode();
        if (i == 8 ? c != u'-' : (c < u'0' || c > u'9'))
            return false;
    }
    const QChar *text = stem.data();
    *date = QDate(digits(text, 4), digits(text + 4, 2), digits(text + 6, 2));
    *time = QTime(digits(text + 9, 2), digits(text + 11, 2), digits(text + 13, 2));
    return true;
}

// Wall-clock ranges around the local zone's offset changes between two wall
// times; only there can a wall time fail to exist. Empty and false when the
// zone cannot list its transitions, so that every time gets checked.
bool transitionWindows(qint64 firstWall, qint64 lastWall, QList<std::pair<qint64, qint64>> *windows)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid() || !zone.hasTransitions())
        return false;
    // Offsets stay within a day of UTC and clock changes within a day, so two
    // days' margin covers both.
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(firstWall - 2 * msecsPerDay, Qt::UTC);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(lastWall + 2 * msecsPerDay, Qt::UTC);
    const QTimeZone::OffsetDataList transitions = zone.transitions(from, to);
    for (const QTimeZone::OffsetData &transition : transitions) {
        const qint64 wall = transition.atUtc.toMSecsSinceEpoch() + qint64(transition.offsetFromUtc) * 1000;
        windows->append({wall - 2 * msecsPerDay, wall + 2 * msecsPerDay});
    }
    return true;
}

} // namespace

AuditLogEntryModel::AuditLogEntryModel(const QString &path, QObject *parent)
    : QAbstractListModel(parent)
    , m_path(path)
{
    reload();
}

QDateTime AuditLogEntryModel::toDateTime(WallTime wallTime)
{
    const qint64 day = wallTime >= 0 ? wallTime / msecsPerDay : -((-wallTime + msecsPerDay - 1) / msecsPerDay);
    const int msecs = int(wallTime - day * msecsPerDay);
    return QDateTime(QDate::fromJulianDay(julianDayOf1970 + day), QTime::fromMSecsSinceStartOfDay(msecs));
}

void AuditLogEntryModel::appendParsed(QStringView stem)
{
    const QDateTime dt = QDateTime::fromString(stem.toString(), timeFormat);
    if (dt.isValid())
        m_entries.append(wallTimeOf(dt.date(), dt.time()));
}

/*!
    Lists the readable files of the audit directory whose names are a local
    time followed by ".log", newest first. A missing directory lists nothing.
*/
void AuditLogEntryModel::reload()
{
    beginResetModel();
    m_entries.clear();

    const QStringList names = QDir(m_path).entryList(QDir::Files | QDir::Readable, QDir::Unsorted);
    // Valid date and time, but possibly skipped by a clock change; with the name's index.
    QList<std::pair<WallTime, qsizetype>> unchecked;
    unchecked.reserve(names.size());
    m_entries.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (!name.endsWith(logSuffix))
            continue;
        const QStringView stem = QStringView(name).chopped(logSuffix.size());
        QDate date;
        QTime time;
        if (parseStrictStem(stem, &date, &time)) {
            if (date.isValid() && time.isValid())
                unchecked.append({wallTimeOf(date, time), i});
            continue;
        }
        // Any other shape gets the general parser.
        appendParsed(stem);
    }

    std::sort(unchecked.begin(), unchecked.end());
    QList<std::pair<qint64, qint64>> windows;
    const bool haveWindows = unchecked.isEmpty()
            || transitionWindows(unchecked.constFirst().first, unchecked.constLast().first, &windows);
    auto window = windows.cbegin();
    for (const auto &[wall, nameIndex] : std::as_const(unchecked)) {
        while (window != windows.cend() && window->second < wall)
            ++window;
        const bool nearTransition = !haveWindows || (window != windows.cend() && window->first <= wall);
        if (!nearTransition) {
            m_entries.append(wall);
            continue;
        }
        // Near a clock change the general parser decides, as for any other name.
        appendParsed(QStringView(names.at(nameIndex)).chopped(logSuffix.size()));
    }

    // Wall-clock order is time order for the times that exist.
    std::sort(m_entries.begin(), m_entries.end(), std::greater<WallTime>());
    endResetModel();
}

int AuditLogEntryModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_entries.size());
}

QVariant AuditLogEntryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= m_entries.size())
        return QVariant();
    const QDateTime dt = toDateTime(m_entries.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return QLocale().toString(dt, QLocale::LongFormat);
    case Qt::UserRole:
        return dt;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> AuditLogEntryModel::roleNames() const
{
    return {
        {Qt::DisplayRole, QByteArrayLiteral("display")},
        {Qt::UserRole, QByteArrayLiteral("data")},
    };
}
