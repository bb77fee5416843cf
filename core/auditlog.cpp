// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "auditlog_p.h"

#include "logging_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimeZone>
#include <QtCore/QUuid>

#include <algorithm>
#include <functional>

namespace Ambrix {
namespace AuditLog {

namespace {

// Stores audit records as JSON files whose names carry the local time of submission, so the file
// name alone serves as the key. write() turns a time into the first free name, list() turns the
// names back into sorted times, and read() and remove() rebuild the name from a key. Names in the
// usual shape are parsed by hand, and the slower QDateTime parser is left for other shapes and for
// times near a clock change.
const QString logSuffix = QStringLiteral(".log");
const QString secondsFormat = QStringLiteral("yyyyMMdd-hhmmss");
const QString millisecondsFormat = QStringLiteral("yyyyMMdd-hhmmss-zzz");
// Lengths of the two formats: eight date digits, a dash and six time digits make 15; another dash
// and three digits make 19.
constexpr qsizetype secondsStem = 15;
constexpr qsizetype millisecondsStem = 19;

const QLatin1String dataMember("data");
const QLatin1String modeMember("telemetryMode");
const QLatin1String descriptionMember("description");

constexpr qint64 msecsPerDay = 24 * 60 * 60 * 1000;
const qint64 julianDayOf1970 = QDate(1970, 1, 1).toJulianDay();

// Counts as if each day had 24 hours, with no time zone involved: 1970-01-02 00:00:01 gives
// 86401000. toDateTime() is the inverse.
WallTime wallTimeOf(QDate date, QTime time)
{
    return (date.toJulianDay() - julianDayOf1970) * msecsPerDay + time.msecsSinceStartOfDay();
}

// The caller must have checked that the characters are ASCII digits; nothing is verified here.
int digits(const QChar *text, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (text[i].unicode() - u'0');
    return value;
}

// Reads a stem that is exactly yyyyMMdd-hhmmss or yyyyMMdd-hhmmss-zzz in
// ASCII digits. Returns false for any other shape, which the general parser
// then decides on.
bool parseStrictStem(QStringView stem, QDate *date, QTime *time)
{
    if (stem.size() != secondsStem && stem.size() != millisecondsStem)
        return false;
    for (qsizetype i = 0; i < stem.size(); ++i) {
        const char16_t c = stem[i].unicode();
        // Index 8 separates date from time, and index 15 exists only in the long form, where it
        // precedes the milliseconds. All other positions must hold digits, which digits() relies
        // on.
        if (i == 8 || i == 15 ? c != u'-' : (c < u'0' || c > u'9'))
            return false;
    }
    const QChar *text = stem.data();
    const int msecs = stem.size() == millisecondsStem ? digits(text + 16, 3) : 0;
    // The long form never stands for a whole second: that is the short name.
    if (stem.size() == millisecondsStem && msecs == 0)
        return false;
    *date = QDate(digits(text, 4), digits(text + 4, 2), digits(text + 6, 2));
    *time = QTime(digits(text + 9, 2), digits(text + 11, 2), digits(text + 13, 2), msecs);
    // True vouches for the shape only. A stem such as 20250231-100000 gets here with an invalid
    // date, so callers check both values.
    return true;
}

// Tries the short format, then the long one. A long name ending in -000 is refused, because
// fileName() would give that key the short name and the file would not be found again.
QDateTime parseStem(QStringView stem)
{
    const QString text = stem.toString();
    QDateTime key = QDateTime::fromString(text, secondsFormat);
    if (!key.isValid()) {
        key = QDateTime::fromString(text, millisecondsFormat);
        if (key.isValid() && key.time().msec() == 0)
            return QDateTime();
    }
    return key;
}

// Wall-clock ranges around the local zone's offset changes between two wall
// times; only there can a wall time fail to exist. Empty and false when the
// zone cannot list its transitions, so that every time gets checked.
bool transitionWindows(WallTime firstWall, WallTime lastWall, QList<std::pair<qint64, qint64>> *windows)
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
        // The local time just after the change: the UTC instant plus the new offset, which is in
        // seconds.
        const qint64 wall = transition.atUtc.toMSecsSinceEpoch() + qint64(transition.offsetFromUtc) * 1000;
        windows->append({wall - 2 * msecsPerDay, wall + 2 * msecsPerDay});
    }
    return true;
}

// Avoids a double slash when the directory already ends in one.
QString joined(const QString &directory, const QString &name)
{
    return directory.endsWith(QLatin1Char('/')) ? directory + name : directory + QLatin1Char('/') + name;
}

} // namespace

QString directoryFor(const QString &organizationName, const QString &applicationName)
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!organizationName.isEmpty())
        path += QLatin1Char('/') + organizationName;
    if (!applicationName.isEmpty())
        path += QLatin1Char('/') + applicationName;
    return path + QLatin1String("/ambrix/audit");
}

QString directory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QLatin1String("/ambrix/audit");
}

QByteArray serialize(const QList<ReportedSource> &report)
{
    QJsonObject record;
    for (const ReportedSource &source : report) {
        // A source without a usable value gets no member at all, rather than an empty one.
        if (source.data.isUndefined())
            continue;
        record.insert(source.id, QJsonObject{ { dataMember, source.data },
                                              { modeMember, QString(modeKey(source.mode)) },
                                              { descriptionMember, source.description } });
    }
    return QJsonDocument(record).toJson(QJsonDocument::Indented);
}

QList<Entry> parse(const QByteArray &record, bool *isRecord)
{
    const QJsonDocument document = QJsonDocument::fromJson(record);
    if (isRecord)
        *isRecord = document.isObject();
    // For anything but a JSON object this is an empty object, so the loop adds nothing.
    const QJsonObject top = document.object();
    QList<Entry> entries;
    entries.reserve(top.size());
    for (auto it = top.constBegin(); it != top.constEnd(); ++it) {
        // A member that is not an object still yields an entry, with its id, an empty description
        // and undefined data.
        const QJsonObject source = it.value().toObject();
        Entry entry;
        entry.sourceId = it.key();
        entry.description = source.value(descriptionMember).toString();
        entry.data = source.value(dataMember);
        const auto mode = modeFromKey(source.value(modeMember).toString());
        entry.mode = mode ? int(*mode) : -1;
        entries.append(std::move(entry));
    }
    return entries;
}

QString fileName(const QDateTime &key)
{
    return key.toString(key.time().msec() == 0 ? secondsFormat : millisecondsFormat) + logSuffix;
}

QDateTime keyOfFileName(QStringView name)
{
    if (!name.endsWith(logSuffix))
        return QDateTime();
    const QStringView stem = name.chopped(logSuffix.size());
    QDate date;
    QTime time;
    // Once the shape matches, the result is final: an impossible date or time gives an invalid key
    // and is not passed to parseStem().
    if (parseStrictStem(stem, &date, &time))
        return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
    return parseStem(stem);
}

QString recordName(const QDateTime &key)
{
    return fileName(key).chopped(logSuffix.size());
}

QDateTime keyOfRecordName(QStringView name)
{
    return keyOfFileName(name.toString() + logSuffix);
}

QString filePath(const QString &directory, const QDateTime &key)
{
    return joined(directory, fileName(key));
}

QString write(const QString &directory, const QDateTime &time, const QByteArray &record)
{
    // Dropping the milliseconds gives the short name, which is tried first whatever the exact time
    // was.
    const QDateTime second = time.addMSecs(-time.time().msec());
    const QString firstName = joined(directory, fileName(second));
    QDir().mkpath(directory);

    // Written whole under a hidden name first, then given a name that no
    // other record holds: a rename never replaces an existing file.
    const QString incoming = joined(directory, QLatin1String(".incoming-")
                                                   + QUuid::createUuid().toString(QUuid::Id128));
    // The hidden name lacks the .log suffix, so list() and removeAll() pass over a file left
    // behind by an interrupted write.
    QSaveFile file(incoming);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcAmbrix) << "Unable to open audit log file:" << firstName << file.errorString();
        return QString();
    }
    file.write(record);
    // An error during the preceding write() also makes commit() fail, so this one check covers
    // both.
    if (!file.commit()) {
        qCWarning(lcAmbrix) << "Unable to write audit log file:" << firstName << file.errorString();
        return QString();
    }

    const auto committed = [&incoming](const QString &name) {
        if (!QFile::rename(incoming, name))
            return false;
        qCDebug(lcAmbrix) << "Audit log written:" << name;
        return true;
    };
    if (committed(firstName))
        return firstName;
    // Starts at 1 because 0 is the short name already tried. For 14:05:09.250 the names tried are
    // 140509, then 140509-250, 140509-251 and on to 140509-999, so the key stays within its
    // second.
    for (int msecs = std::max(1, time.time().msec()); msecs < 1000; ++msecs) {
        const QString name = joined(directory, fileName(second.addMSecs(msecs)));
        if (committed(name))
            return name;
    }
    // No name could be given, so the complete but hidden file must not stay behind.
    QFile::remove(incoming);
    qCWarning(lcAmbrix) << "Unable to write audit log file:" << firstName << "every name of its second is taken";
    return QString();
}

QDateTime toDateTime(WallTime wallTime)
{
    // Rounds down for times before 1970 too, where plain division would round towards zero. For -1
    // the day is -1 and the remainder 86399999, the last millisecond of 1969-12-31.
    const qint64 day = wallTime >= 0 ? wallTime / msecsPerDay : -((-wallTime + msecsPerDay - 1) / msecsPerDay);
    const int msecs = int(wallTime - day * msecsPerDay);
    return QDateTime(QDate::fromJulianDay(julianDayOf1970 + day), QTime::fromMSecsSinceStartOfDay(msecs));
}

QList<WallTime> list(const QString &directory)
{
    QList<WallTime> entries;
    const auto appendParsed = [&entries](QStringView stem) {
        const QDateTime key = parseStem(stem);
        if (key.isValid())
            entries.append(wallTimeOf(key.date(), key.time()));
    };

    const QStringList names = QDir(directory).entryList(QDir::Files | QDir::Readable, QDir::Unsorted);
    // Valid date and time, but possibly skipped by a clock change; with the name's index.
    QList<std::pair<WallTime, qsizetype>> unchecked;
    unchecked.reserve(names.size());
    entries.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (!name.endsWith(logSuffix))
            continue;
        const QStringView stem = QStringView(name).chopped(logSuffix.size());
        QDate date;
        QTime time;
        if (parseStrictStem(stem, &date, &time)) {
            // An impossible date or time is dropped here without trying the general parser, as in
            // keyOfFileName().
            if (date.isValid() && time.isValid())
                unchecked.append({wallTimeOf(date, time), i});
            continue;
        }
        // Any other shape gets the general parser.
        appendParsed(stem);
    }

    // Ascending order puts the earliest and latest times at the ends, which bound the search for
    // transitions, and lets the loop below move through the windows once without going back.
    std::sort(unchecked.begin(), unchecked.end());
    QList<std::pair<qint64, qint64>> windows;
    // With no times to check, the first and last elements must not be accessed, so the empty case
    // is settled first.
    const bool haveWindows = unchecked.isEmpty()
            || transitionWindows(unchecked.constFirst().first, unchecked.constLast().first, &windows);
    auto window = windows.cbegin();
    for (const auto &[wall, nameIndex] : std::as_const(unchecked)) {
        while (window != windows.cend() && window->second < wall)
            ++window;
        // If the zone could not list its transitions, each time is treated as near one and goes
        // through the general parser.
        const bool nearTransition = !haveWindows || (window != windows.cend() && window->first <= wall);
        if (!nearTransition) {
            // No clock change is close, so this local time exists and no QDateTime needs to be
            // built for it.
            entries.append(wall);
            continue;
        }
        // Near a clock change the general parser decides, as for any other name.
        appendParsed(QStringView(names.at(nameIndex)).chopped(logSuffix.size()));
    }

    // Wall-clock order is time order for the times that exist.
    std::sort(entries.begin(), entries.end(), std::greater<WallTime>());
    return entries;
}

QList<QDateTime> keys(const QString &directory)
{
    const QList<WallTime> times = list(directory);
    QList<QDateTime> result;
    result.reserve(times.size());
    for (WallTime time : times)
        result.append(toDateTime(time));
    return result;
}

bool read(const QString &directory, const QDateTime &key, QList<Entry> *entries, QString *error, bool *isRecord)
{
    // The name is rebuilt from the key, milliseconds included. If opening fails, entries and
    // isRecord keep the values the caller gave them.
    QFile file(joined(directory, fileName(key)));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    *entries = parse(file.readAll(), isRecord);
    return true;
}

bool remove(const QString &directory, const QDateTime &key)
{
    return QFile::remove(joined(directory, fileName(key)));
}

int removeAll(const QString &directory)
{
    QDir dir(directory);
    int removed = 0;
    const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Unsorted);
    for (const QString &name : names) {
        // The suffix alone selects the files; the rest of the name is not parsed. A file counts
        // only when its deletion succeeded.
        if (name.endsWith(logSuffix) && dir.remove(name))
            ++removed;
    }
    return removed;
}

} // namespace AuditLog
} // namespace Ambrix
