// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "dashboardsummary.h"

#include "builtinsources_p.h"

#include <AmbrixCore/ApplicationVersionSource>
#include <AmbrixCore/CompilerInfoSource>
#include <AmbrixCore/LocaleInfoSource>
#include <AmbrixCore/OpenGLInfoSource>
#include <AmbrixCore/PlatformInfoSource>
#include <AmbrixCore/QPAInfoSource>
#include <AmbrixCore/QtVersionSource>
#include <AmbrixCore/ScreenInfoSource>
#include <AmbrixCore/StartCountSource>
#include <AmbrixCore/UsageTimeSource>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMetaEnum>

#include <algorithm>
#include <limits>
#include <memory>

namespace Ambrix {

namespace {

// One value text may come from anyone; keep what a chart label can hold.
constexpr qsizetype maxValueLength = 120;
constexpr int maxValuesShown = 20;

// The ids and modes of the library's own sources, asked of the library.
struct BuiltInSources
{
    QString applicationVersion, compiler, locale, opengl, platform, qpa, qtVersion, screens,
        startCount, usageTime;
    QHash<QString, Provider::TelemetryMode> modes;

    BuiltInSources()
    {
        for (const auto &source : createBuiltInSources()) {
            modes.insert(source->id(), source->telemetryMode());
            const AbstractDataSource *s = source.get();
            const std::pair<bool, QString *> kinds[] = {
                { dynamic_cast<const ApplicationVersionSource *>(s) != nullptr, &applicationVersion },
                { dynamic_cast<const CompilerInfoSource *>(s) != nullptr, &compiler },
                { dynamic_cast<const LocaleInfoSource *>(s) != nullptr, &locale },
                { dynamic_cast<const OpenGLInfoSource *>(s) != nullptr, &opengl },
                { dynamic_cast<const PlatformInfoSource *>(s) != nullptr, &platform },
                { dynamic_cast<const QPAInfoSource *>(s) != nullptr, &qpa },
                { dynamic_cast<const QtVersionSource *>(s) != nullptr, &qtVersion },
                { dynamic_cast<const ScreenInfoSource *>(s) != nullptr, &screens },
                { dynamic_cast<const StartCountSource *>(s) != nullptr, &startCount },
                { dynamic_cast<const UsageTimeSource *>(s) != nullptr, &usageTime },
            };
            for (const auto &kind : kinds) {
                if (kind.first)
                    *kind.second = source->id();
            }
        }
    }
};

const BuiltInSources &builtIns()
{
    static const BuiltInSources sources;
    return sources;
}

QString valueText(const QJsonValue &value)
{
    QString text;
    switch (value.type()) {
    case QJsonValue::String:
        text = value.toString();
        break;
    case QJsonValue::Double:
        text = QString::number(value.toDouble(), 'g', 15);
        break;
    case QJsonValue::Bool:
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case QJsonValue::Array:
        text = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        break;
    case QJsonValue::Object:
        text = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        break;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    text = text.simplified();
    if (text.size() > maxValueLength)
        text = text.left(maxValueLength - 1) + QChar(0x2026);
    return text;
}

// The members of one source's object, joined with \a separator; empty when none is there.
QString joined(const QJsonObject &payload, const QString &id, std::initializer_list<const char *> members,
               const QString &separator = QStringLiteral(" "))
{
    const QJsonObject object = payload.value(id).toObject();
    QStringList parts;
    for (const char *member : members) {
        const QString part = valueText(object.value(QLatin1String(member)));
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(separator);
}

struct Bucket
{
    double upTo; // inclusive
    const char16_t *label;
};

constexpr Bucket startBuckets[] = {
    { 1, u"1" },          { 5, u"2–5" },     { 10, u"6–10" },
    { 50, u"11–50" },     { 100, u"51–100" }, { 1000, u"101–1000" },
    { std::numeric_limits<double>::infinity(), u"over 1000" },
};

constexpr Bucket usageBuckets[] = {
    { 59, u"under 1 minute" }, { 599, u"1–10 minutes" }, { 3599, u"10–60 minutes" },
    { 35999, u"1–10 hours" },  { 359999, u"10–100 hours" },
    { std::numeric_limits<double>::infinity(), u"over 100 hours" },
};

template<std::size_t N>
QStringList bucketOf(const QJsonObject &payload, const QString &id, const Bucket (&buckets)[N], double minimum)
{
    const QJsonValue value = payload.value(id).toObject().value(QLatin1String("value"));
    if (!value.isDouble() || value.toDouble() < minimum)
        return {};
    for (const Bucket &bucket : buckets) {
        if (value.toDouble() <= bucket.upTo)
            return { QString::fromUtf16(bucket.label) };
    }
    return {};
}

template<std::size_t N>
QStringList bucketLabels(const Bucket (&buckets)[N])
{
    QStringList labels;
    for (const Bucket &bucket : buckets)
        labels.append(QString::fromUtf16(bucket.label));
    return labels;
}

QStringList single(const QString &text)
{
    return text.isEmpty() ? QStringList() : QStringList{ text };
}

struct Field
{
    const char *key;
    const char *title;
    QStringList (*values)(const QJsonObject &payload);
    QStringList (*order)() = nullptr; // fixed order of the buckets; else by count
};

const Field fields[] = {
    { "platform", "Operating system",
      [](const QJsonObject &p) { return single(joined(p, builtIns().platform, { "os", "version" })); } },
    { "qtVersion", "Qt version",
      [](const QJsonObject &p) { return single(joined(p, builtIns().qtVersion, { "value" })); } },
    { "qpa", "Platform plugin",
      [](const QJsonObject &p) { return single(joined(p, builtIns().qpa, { "name" })); } },
    { "screenSize", "Screen sizes",
      [](const QJsonObject &p) {
          QStringList sizes;
          const QJsonArray screens = p.value(builtIns().screens).toArray();
          for (const QJsonValue &screen : screens) {
              const QJsonObject object = screen.toObject();
              const QString width = valueText(object.value(QLatin1String("width")));
              const QString height = valueText(object.value(QLatin1String("height")));
              if (!width.isEmpty() && !height.isEmpty())
                  sizes.append(width + QChar(0x00d7) + height);
          }
          return sizes;
      } },
    { "screenCount", "Screen count",
      [](const QJsonObject &p) {
          const QJsonValue screens = p.value(builtIns().screens);
          return screens.isArray() ? QStringList{ QString::number(screens.toArray().size()) } : QStringList();
      } },
    { "locale", "Locale",
      [](const QJsonObject &p) { return single(joined(p, builtIns().locale, { "language", "region" }, QStringLiteral(", "))); } },
    { "compiler", "Compiler",
      [](const QJsonObject &p) { return single(joined(p, builtIns().compiler, { "type", "version" })); } },
    { "opengl", "OpenGL",
      [](const QJsonObject &p) { return single(joined(p, builtIns().opengl, { "type", "version" })); } },
    { "applicationVersion", "Application version",
      [](const QJsonObject &p) { return single(joined(p, builtIns().applicationVersion, { "value" })); } },
    { "startCount", "Start count",
      [](const QJsonObject &p) { return bucketOf(p, builtIns().startCount, startBuckets, 1); },
      [] { return bucketLabels(startBuckets); } },
    { "usageTime", "Usage time",
      [](const QJsonObject &p) { return bucketOf(p, builtIns().usageTime, usageBuckets, 0); },
      [] { return bucketLabels(usageBuckets); } },
};

constexpr int fieldCount = int(std::size(fields));

QMetaEnum modeEnum()
{
    return QMetaEnum::fromType<Provider::TelemetryMode>();
}

QString unknownMode()
{
    return QStringLiteral("Unknown");
}

QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

} // namespace

/*!
    \class Ambrix::DashboardSummary
    \brief Folds one product's payloads into the dashboard's counts and distributions.

    Values are the payload's own texts, shortened to a chart label's length;
    a payload that lacks a member is left out of that member's distribution.
*/

/*!
    Creates an empty summary.
*/
DashboardSummary::DashboardSummary()
    : m_fields(fieldCount)
{
}

/*!
    Returns the counts one submission received at \a received holding
    \a payload adds to: its UTC day, the mode it reached, and per field
    whether it was reported and each value it reported.
*/
QList<DashboardSummary::Contribution> DashboardSummary::contributions(const QDateTime &received,
                                                                       const QJsonObject &payload)
{
    QList<Contribution> result;
    if (received.isValid())
        result.append({ QStringLiteral("day"), received.toUTC().date().toString(Qt::ISODate) });
    result.append({ QStringLiteral("mode"), modeReached(payload) });
    for (const Field &field : fields) {
        const QStringList values = field.values(payload);
        if (!values.isEmpty())
            result.append({ QStringLiteral("reported"), QLatin1String(field.key) });
        for (const QString &value : values)
            result.append({ QLatin1String(field.key), value });
    }
    return result;
}

/*!
    Returns whether contributions() reads the value of the payload's member
    \a key: the members of the library's own sources. Of any other member
    only its presence counts.
*/
bool DashboardSummary::readsMember(const QString &key)
{
    return builtIns().modes.contains(key);
}

/*!
    Counts one submission received at \a received (UTC day) holding \a payload.
*/
void DashboardSummary::add(const QDateTime &received, const QJsonObject &payload)
{
    setTotals(m_count + 1, m_first.isValid() && m_first < received ? m_first : received,
              m_last.isValid() && m_last > received ? m_last : received);
    for (const Contribution &contribution : contributions(received, payload))
        addCount(contribution.first, contribution.second, 1);
}

/*!
    Sets the number of submissions and the times of the first and the last.
*/
void DashboardSummary::setTotals(qint64 count, const QDateTime &first, const QDateTime &last)
{
    m_count = count;
    m_first = first;
    m_last = last;
}

/*!
    Adds \a count to the value \a value of \a facet, as contributions() names them.
*/
void DashboardSummary::addCount(const QString &facet, const QString &value, qint64 count)
{
    if (facet == QLatin1String("day")) {
        m_days[value] += count;
    } else if (facet == QLatin1String("mode")) {
        m_modes[value] += count;
    } else {
        const bool reported = facet == QLatin1String("reported");
        for (int i = 0; i < fieldCount; ++i) {
            if (QLatin1String(fields[i].key) != (reported ? value : facet))
                continue;
            if (reported)
                m_fields[i].reported += count;
            else
                m_fields[i].counts[value] += count;
        }
    }
}

/*!
    Returns the key name of the highest telemetry mode among the library's own
    sources in \a payload, "NoTelemetry" for an empty payload, or "Unknown" when
    it holds only sources of the application's own.
*/
QString DashboardSummary::modeReached(const QJsonObject &payload)
{
    if (payload.isEmpty())
        return QString::fromLatin1(modeEnum().valueToKey(Provider::NoTelemetry));
    int reached = -1;
    const QHash<QString, Provider::TelemetryMode> &modes = builtIns().modes;
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        const auto mode = modes.constFind(it.key());
        if (mode != modes.cend())
            reached = std::max(reached, int(*mode));
    }
    return reached < 0 ? unknownMode() : QString::fromLatin1(modeEnum().valueToKey(reached));
}

/*!
    Returns the summary as the dashboard API sends it: the counts per day and
    per mode reached, and one distribution per reported field, the most
    frequent values first (or the ranges in their order) with the rest
    counted as "other".
*/
QJsonObject DashboardSummary::toJson(qint64 minimum) const
{
    const auto shown = [minimum](qint64 count) { return count >= minimum ? count : 0; };
    QJsonArray days;
    for (auto it = m_days.cbegin(); it != m_days.cend(); ++it) {
        if (it.value() >= minimum)
            days.append(QJsonObject{ { QStringLiteral("day"), it.key() }, { QStringLiteral("count"), it.value() } });
    }

    QJsonArray modes;
    const QMetaEnum modeKeys = modeEnum();
    QStringList modeNames;
    for (int i = 0; i < modeKeys.keyCount(); ++i)
        modeNames.append(QString::fromLatin1(modeKeys.key(i)));
    modeNames.append(unknownMode());
    for (const QString &mode : std::as_const(modeNames)) {
        if (mode == unknownMode() && !m_modes.contains(mode))
            continue;
        modes.append(QJsonObject{ { QStringLiteral("mode"), mode },
                                  { QStringLiteral("count"), shown(m_modes.value(mode)) } });
    }

    QJsonArray distributions;
    for (int i = 0; i < fieldCount; ++i) {
        const Distribution &distribution = m_fields.at(i);
        QStringList listed;
        qint64 other = 0;
        if (fields[i].order) {
            listed = fields[i].order();
        } else {
            QList<QPair<QString, qint64>> sorted;
            for (auto it = distribution.counts.cbegin(); it != distribution.counts.cend(); ++it) {
                if (it.value() >= minimum)
                    sorted.append({ it.key(), it.value() });
            }
            std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
                return a.second != b.second ? a.second > b.second : a.first < b.first;
            });
            for (qsizetype j = 0; j < sorted.size(); ++j) {
                if (j < maxValuesShown)
                    listed.append(sorted.at(j).first);
                else
                    other += sorted.at(j).second;
            }
        }
        QJsonArray values;
        for (const QString &value : std::as_const(listed)) {
            values.append(QJsonObject{ { QStringLiteral("value"), value },
                                       { QStringLiteral("count"), shown(distribution.counts.value(value)) } });
        }
        distributions.append(QJsonObject{
            { QStringLiteral("key"), QLatin1String(fields[i].key) },
            { QStringLiteral("title"), QLatin1String(fields[i].title) },
            { QStringLiteral("reported"), shown(distribution.reported) },
            { QStringLiteral("values"), values },
            { QStringLiteral("other"), shown(other) },
        });
    }

    return QJsonObject{
        { QStringLiteral("submissions"), shown(m_count) },
        { QStringLiteral("firstReceived"), timeText(m_first) },
        { QStringLiteral("lastReceived"), timeText(m_last) },
        { QStringLiteral("days"), days },
        { QStringLiteral("modes"), modes },
        { QStringLiteral("fields"), distributions },
    };
}

} // namespace Ambrix
