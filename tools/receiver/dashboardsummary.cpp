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
#include <QtCore/QVarLengthArray>

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace Ambrix {

namespace {

// One value text may come from anyone; keep what a chart label can hold.
constexpr qsizetype maxValueLength = 120;
constexpr int maxValuesShown = 20;

// One id of the library's sources, as either reading of a payload looks it up.
struct SourceId
{
    QString text;
    QByteArray utf8;
};

// The ids and modes of the library's own sources, asked of the library.
struct BuiltInSources
{
    SourceId applicationVersion, compiler, locale, opengl, platform, qpa, qtVersion, screens, startCount,
        usageTime;
    QHash<QString, Provider::TelemetryMode> modes;
    QList<std::pair<QByteArray, Provider::TelemetryMode>> utf8Modes;
    QHash<int, QString> modeNames;

    BuiltInSources()
    {
        for (const auto &source : createBuiltInSources()) {
            modes.insert(source->id(), source->telemetryMode());
            utf8Modes.append({ source->id().toUtf8(), source->telemetryMode() });
            const AbstractDataSource *s = source.get();
            const std::pair<bool, SourceId *> kinds[] = {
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
                    *kind.second = { source->id(), source->id().toUtf8() };
            }
        }
        const QMetaEnum keys = QMetaEnum::fromType<Provider::TelemetryMode>();
        for (int i = 0; i < keys.keyCount(); ++i)
            modeNames.insert(keys.value(i), QString::fromLatin1(keys.key(i)));
    }
};

const BuiltInSources &builtIns()
{
    static const BuiltInSources sources;
    return sources;
}

bool sameBytes(std::string_view a, QByteArrayView b)
{
    return qsizetype(a.size()) == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// The object or array \a element holds; call only for an element of that kind.
simdjson::dom::object objectOf(simdjson::dom::element element)
{
    simdjson::dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS)
        return {};
    return object;
}

simdjson::dom::array arrayOf(simdjson::dom::element element)
{
    simdjson::dom::array array;
    if (element.get_array().get(array) != simdjson::SUCCESS)
        return {};
    return array;
}

// The members of a payload simdjson read that are the library's sources,
// found in one pass: the last of each name, as QJsonObject keeps.
struct SourceMembers
{
    struct Found
    {
        QByteArrayView id;
        int mode;
        simdjson::dom::element value;
    };
    QVarLengthArray<Found, 16> found;
    bool empty = true;

    explicit SourceMembers(simdjson::dom::object payload)
    {
        for (const simdjson::dom::key_value_pair member : payload) {
            empty = false;
            for (const auto &source : builtIns().utf8Modes) {
                if (!sameBytes(member.key, source.first))
                    continue;
                const auto same = std::find_if(found.begin(), found.end(),
                                               [&](const Found &f) { return f.id == QByteArrayView(source.first); });
                if (same != found.end())
                    same->value = member.value;
                else
                    found.append({ source.first, int(source.second), member.value });
                break;
            }
        }
    }
};

// A value of a payload as the counts read it: from QJsonDocument's reading
// of it, or from simdjson's of the same bytes. Both give the same texts:
// numbers as doubles, the last of repeated members.
class JsonView
{
public:
    enum Type { Undefined, Null, Bool, Double, String, Array, Object };

    JsonView() = default;
    explicit JsonView(const QJsonValue &value)
        : m_qt(value)
    {
        switch (value.type()) {
        case QJsonValue::Null: m_type = Null; break;
        case QJsonValue::Bool: m_type = Bool; break;
        case QJsonValue::Double: m_type = Double; break;
        case QJsonValue::String: m_type = String; break;
        case QJsonValue::Array: m_type = Array; break;
        case QJsonValue::Object: m_type = Object; break;
        case QJsonValue::Undefined: break;
        }
    }
    // The whole payload, its sources' members found beforehand.
    explicit JsonView(const SourceMembers *payload)
        : m_sources(payload)
        , m_fromSimd(true)
        , m_type(Object)
    {
    }
    explicit JsonView(simdjson::dom::element element)
        : m_simd(element)
        , m_fromSimd(true)
    {
        switch (element.type()) {
        case simdjson::dom::element_type::NULL_VALUE: m_type = Null; break;
        case simdjson::dom::element_type::BOOL: m_type = Bool; break;
        case simdjson::dom::element_type::INT64:
        case simdjson::dom::element_type::UINT64:
        case simdjson::dom::element_type::DOUBLE: m_type = Double; break;
        case simdjson::dom::element_type::STRING: m_type = String; break;
        case simdjson::dom::element_type::ARRAY: m_type = Array; break;
        case simdjson::dom::element_type::OBJECT: m_type = Object; break;
        }
    }

    Type type() const { return m_type; }

    double toDouble() const
    {
        if (!m_fromSimd)
            return m_qt.toDouble();
        switch (m_simd.type()) {
        case simdjson::dom::element_type::INT64: return double(m_simd.get_int64().value_unsafe());
        case simdjson::dom::element_type::UINT64: return double(m_simd.get_uint64().value_unsafe());
        case simdjson::dom::element_type::DOUBLE: return m_simd.get_double().value_unsafe();
        default: return 0;
        }
    }

    bool toBool() const { return m_fromSimd ? m_type == Bool && m_simd.get_bool().value_unsafe() : m_qt.toBool(); }

    QString toString() const
    {
        if (!m_fromSimd)
            return m_qt.toString();
        if (m_type != String)
            return QString();
        const std::string_view text = m_simd.get_string().value_unsafe();
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

    // The member of an object, undefined when there is none or this is no object.
    JsonView member(const SourceId &id) const
    {
        return m_fromSimd ? simdMember(id.utf8) : JsonView(m_qt.toObject().value(id.text));
    }
    JsonView member(const char *name) const
    {
        return m_fromSimd ? simdMember(QByteArrayView(name)) : JsonView(m_qt.toObject().value(QLatin1String(name)));
    }

    // The items of an array; none when this is no array.
    QList<JsonView> items() const
    {
        QList<JsonView> result;
        if (m_type != Array)
            return result;
        if (m_fromSimd) {
            for (const simdjson::dom::element item : arrayOf(m_simd))
                result.append(JsonView(item));
        } else {
            for (const QJsonValue &item : m_qt.toArray())
                result.append(JsonView(item));
        }
        return result;
    }

    bool isEmptyObject() const
    {
        if (m_sources)
            return m_sources->empty;
        return m_fromSimd ? m_type == Object && objectOf(m_simd).size() == 0 : m_qt.toObject().isEmpty();
    }

    // The highest mode of the library's sources among an object's members; -1 for none.
    int highestMode() const
    {
        int reached = -1;
        if (m_sources) {
            for (const SourceMembers::Found &found : m_sources->found)
                reached = std::max(reached, found.mode);
            return reached;
        }
        if (m_fromSimd) {
            if (m_type != Object)
                return reached;
            for (const simdjson::dom::key_value_pair member : objectOf(m_simd)) {
                for (const auto &mode : builtIns().utf8Modes) {
                    if (sameBytes(member.key, mode.first))
                        reached = std::max(reached, int(mode.second));
                }
            }
            return reached;
        }
        const QJsonObject object = m_qt.toObject();
        const QHash<QString, Provider::TelemetryMode> &modes = builtIns().modes;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const auto mode = modes.constFind(it.key());
            if (mode != modes.cend())
                reached = std::max(reached, int(*mode));
        }
        return reached;
    }

    // An array or object as QJsonDocument writes it, compact.
    QString compactText() const
    {
        const QJsonValue value = m_fromSimd ? toQt(m_simd) : m_qt;
        return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                                 : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }

private:
    JsonView simdMember(QByteArrayView key) const
    {
        JsonView found;
        if (m_sources) {
            for (const SourceMembers::Found &source : m_sources->found) {
                if (source.id == key)
                    found = JsonView(source.value);
            }
            return found;
        }
        if (m_type != Object)
            return found;
        // QJsonObject keeps the last of repeated members.
        for (const simdjson::dom::key_value_pair member : objectOf(m_simd)) {
            if (sameBytes(member.key, key))
                found = JsonView(member.value);
        }
        return found;
    }

    static QJsonValue toQt(simdjson::dom::element element)
    {
        switch (element.type()) {
        case simdjson::dom::element_type::OBJECT: {
            QJsonObject object;
            for (const simdjson::dom::key_value_pair member : objectOf(element))
                object.insert(QString::fromUtf8(member.key.data(), qsizetype(member.key.size())), toQt(member.value));
            return object;
        }
        case simdjson::dom::element_type::ARRAY: {
            QJsonArray array;
            for (const simdjson::dom::element item : arrayOf(element))
                array.append(toQt(item));
            return array;
        }
        case simdjson::dom::element_type::NULL_VALUE:
            return QJsonValue::Null;
        case simdjson::dom::element_type::INT64:
            // QJsonDocument keeps these exact, not as doubles.
            return qint64(element.get_int64().value_unsafe());
        default:
            break;
        }
        const JsonView view(element);
        if (view.type() == Double)
            return view.toDouble();
        return view.type() == Bool ? QJsonValue(view.toBool()) : QJsonValue(view.toString());
    }

    QJsonValue m_qt;
    const SourceMembers *m_sources = nullptr;
    simdjson::dom::element m_simd;
    bool m_fromSimd = false;
    Type m_type = Undefined;
};

QString numberText(double value)
{
    // Whole numbers below 1e15 read alike in 'g' with 15 digits; printing
    // them as integers skips the slow path of the exact conversion.
    if (value == std::trunc(value) && std::fabs(value) < 1e15 && !(value == 0 && std::signbit(value)))
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

QString valueText(const JsonView &value)
{
    QString text;
    switch (value.type()) {
    case JsonView::String:
        text = value.toString();
        break;
    case JsonView::Double:
        text = numberText(value.toDouble());
        break;
    case JsonView::Bool:
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case JsonView::Array:
    case JsonView::Object:
        text = value.compactText();
        break;
    case JsonView::Null:
    case JsonView::Undefined:
        break;
    }
    text = text.simplified();
    if (text.size() > maxValueLength)
        text = text.left(maxValueLength - 1) + QChar(0x2026);
    return text;
}

// The members of one source's object, joined with \a separator; empty when none is there.
QString joined(const JsonView &payload, const SourceId &id, std::initializer_list<const char *> members,
               const QString &separator = QStringLiteral(" "))
{
    const JsonView object = payload.member(id);
    QString result;
    for (const char *member : members) {
        const QString part = valueText(object.member(member));
        if (part.isEmpty())
            continue;
        if (!result.isEmpty())
            result += separator;
        result += part;
    }
    return result;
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
QStringList bucketOf(const JsonView &payload, const SourceId &id, const Bucket (&buckets)[N], double minimum)
{
    const JsonView value = payload.member(id).member("value");
    if (value.type() != JsonView::Double || value.toDouble() < minimum)
        return {};
    for (const Bucket &bucket : buckets) {
        // The labels are static: read in place, not copied for every submission.
        if (value.toDouble() <= bucket.upTo)
            return { QString::fromRawData(reinterpret_cast<const QChar *>(bucket.label),
                                          qsizetype(std::char_traits<char16_t>::length(bucket.label))) };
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
    QStringList (*values)(const JsonView &payload);
    QStringList (*order)() = nullptr; // fixed order of the buckets; else by count
};

const Field fields[] = {
    { "platform", "Operating system",
      [](const JsonView &p) { return single(joined(p, builtIns().platform, { "os", "version" })); } },
    { "qtVersion", "Qt version",
      [](const JsonView &p) { return single(joined(p, builtIns().qtVersion, { "value" })); } },
    { "qpa", "Platform plugin",
      [](const JsonView &p) { return single(joined(p, builtIns().qpa, { "name" })); } },
    { "screenSize", "Screen sizes",
      [](const JsonView &p) {
          QStringList sizes;
          for (const JsonView &screen : p.member(builtIns().screens).items()) {
              const QString width = valueText(screen.member("width"));
              const QString height = valueText(screen.member("height"));
              if (!width.isEmpty() && !height.isEmpty())
                  sizes.append(width + QChar(0x00d7) + height);
          }
          return sizes;
      } },
    { "screenCount", "Screen count",
      [](const JsonView &p) {
          const JsonView screens = p.member(builtIns().screens);
          return screens.type() == JsonView::Array ? QStringList{ QString::number(screens.items().size()) } : QStringList();
      } },
    { "locale", "Locale",
      [](const JsonView &p) { return single(joined(p, builtIns().locale, { "language", "region" }, QStringLiteral(", "))); } },
    { "compiler", "Compiler",
      [](const JsonView &p) { return single(joined(p, builtIns().compiler, { "type", "version" })); } },
    { "opengl", "OpenGL",
      [](const JsonView &p) { return single(joined(p, builtIns().opengl, { "type", "version" })); } },
    { "applicationVersion", "Application version",
      [](const JsonView &p) { return single(joined(p, builtIns().applicationVersion, { "value" })); } },
    { "startCount", "Start count",
      [](const JsonView &p) { return bucketOf(p, builtIns().startCount, startBuckets, 1); },
      [] { return bucketLabels(startBuckets); } },
    { "usageTime", "Usage time",
      [](const JsonView &p) { return bucketOf(p, builtIns().usageTime, usageBuckets, 0); },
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

QString modeText(const JsonView &payload)
{
    const QHash<int, QString> &names = builtIns().modeNames;
    if (payload.isEmptyObject())
        return names.value(Provider::NoTelemetry);
    const int reached = payload.highestMode();
    return reached < 0 ? unknownMode() : names.value(reached);
}

QString dayText(const QDateTime &received)
{
    // Every submission of a day names it alike.
    thread_local QDate day;
    thread_local QString text;
    const QDate date = received.toUTC().date();
    if (date != day) {
        day = date;
        text = date.toString(Qt::ISODate);
    }
    return text;
}

QList<DashboardSummary::Contribution> contributionsOf(const QDateTime &received, const JsonView &payload)
{
    static const QString dayFacet = QStringLiteral("day");
    static const QString modeFacet = QStringLiteral("mode");
    static const QString reportedFacet = QStringLiteral("reported");
    static const auto fieldKeys = [] {
        QStringList keys;
        for (const Field &field : fields)
            keys.append(QLatin1String(field.key));
        return keys;
    }();
    QList<DashboardSummary::Contribution> result;
    result.reserve(2 * fieldCount + 4);
    if (received.isValid())
        result.append({ dayFacet, dayText(received) });
    result.append({ modeFacet, modeText(payload) });
    for (int i = 0; i < fieldCount; ++i) {
        const QStringList values = fields[i].values(payload);
        if (!values.isEmpty())
            result.append({ reportedFacet, fieldKeys.at(i) });
        for (const QString &value : values)
            result.append({ fieldKeys.at(i), value });
    }
    return result;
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
    return contributionsOf(received, JsonView(QJsonValue(payload)));
}

/*!
    Returns the same as contributions() for the object \a payload as
    simdjson read it, without reading it into a QJsonObject first.
*/
QList<DashboardSummary::Contribution> DashboardSummary::contributions(const QDateTime &received,
                                                                       const simdjson::dom::element &payload)
{
    simdjson::dom::object object;
    if (payload.get_object().get(object) != simdjson::SUCCESS)
        return contributions(received, QJsonObject());
    const SourceMembers sources(object);
    return contributionsOf(received, JsonView(&sources));
}

/*!
    Returns whether contributions() reads the value of the payload's member
    \a key, in UTF-8: the members of the library's own sources. Of any other member
    only its presence counts.
*/
bool DashboardSummary::readsMember(QUtf8StringView key)
{
    // A handful of ids: comparing bytes beats making a QString to hash.
    for (const auto &mode : builtIns().utf8Modes) {
        if (sameBytes(std::string_view(key.data(), size_t(key.size())), mode.first))
            return true;
    }
    return false;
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
    return modeText(JsonView(QJsonValue(payload)));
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
