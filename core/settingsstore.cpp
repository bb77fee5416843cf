// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "settingsstore_p.h"

#include "logging_p.h"
#include "report_p.h"
#include "storewriter_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QSet>

#include <algorithm>
#include <array>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace Ambrix {
namespace SettingsStore {

namespace {

// Maps settings to keys and files, and reads and writes two kinds of store: one per organisation
// and product, and a global one shared by all products. The read functions work on a QSettings
// handed to them, while most writes go through StoreWriter, which gets a store id and a function
// that opens the store. The open functions first save a copy of an unparsable file; the inspect
// functions do not. The global switch is also cached: enabled() and setEnabled() share one
// mutex-guarded SwitchCache, which a ChangeWatch tells when the files must be read again.
const QString globalOrganization = QStringLiteral("Cadrel");
const QString globalApplication = QStringLiteral("Ambrix");
const QString productPrefix = QStringLiteral("Ambrix.");

/*
    QSettings rewrites a file it could not parse with only what it understood.
    A store is read when it is opened, so keep a copy of such a file beside it
    before anything can be written.
*/
std::unique_ptr<QSettings> keepUnreadableCopy(std::unique_ptr<QSettings> settings)
{
    if (settings->status() == QSettings::FormatError) {
        const QString copy = settings->fileName() + QStringLiteral(".unreadable");
        // QFile::copy() does not overwrite, so an earlier copy has to go first. Only the latest
        // unreadable state is kept.
        QFile::remove(copy);
        if (QFile::copy(settings->fileName(), copy))
            qCWarning(lcAmbrix) << "Settings file" << settings->fileName()
                                << "could not be read; kept a copy as" << copy;
    }
    return settings;
}

enum class Switch { On, Off, Unknown };

// Sorts a stored value into on, off or neither. The type matters because an INI file gives text
// back, while other native formats can give a bool or a number. Anything not listed, such as 2,
// "maybe" or a list, is Unknown, and readSwitch() decides what that means.
Switch switchOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? Switch::On : Switch::Off;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qlonglong number = value.toLongLong();
        return number == 1 ? Switch::On : number == 0 ? Switch::Off : Switch::Unknown;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Hand-edited text is accepted in any case and with surrounding blanks: " Yes " becomes
        // "yes" and is On. An empty text matches nothing and is Unknown.
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes")
            || text == QLatin1String("on"))
            return Switch::On;
        if (text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("no")
            || text == QLatin1String("off"))
            return Switch::Off;
        return Switch::Unknown;
    }
    default:
        return Switch::Unknown;
    }
}

// The files QSettings reads for the global store: the user's and the
// system's, each with the organisation-wide file beside its directory.
QStringList globalFiles()
{
    QStringList files;
    for (const QSettings::Scope scope : { QSettings::UserScope, QSettings::SystemScope }) {
        const QFileInfo file(globalFileName(scope));
        // For dir/Org/App.conf this adds dir/Org.conf, because QSettings falls back to the
        // organisation-wide file when the application's own lacks a key.
        files << file.filePath() << file.path() + QLatin1String(".conf");
    }
    return files;
}

// Tells whether one of those files, or a directory on the way to it, may have
// changed since the last look, with one system call. Only events that name
// them count: other programs write beside them all the time. Without a watch,
// every look says so.
class ChangeWatch
{
public:
    ChangeWatch()
    {
#ifdef Q_OS_LINUX
        // Non-blocking, so that the read loop in changed() ends once the queue is drained instead
        // of waiting for the next event. Close-on-exec keeps the descriptor out of started
        // programs.
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            watch();
#endif
    }

    bool changed()
    {
#ifdef Q_OS_LINUX
        if (m_fd < 0)
            return true;
        bool any = false;
        alignas(inotify_event) char buffer[4096];
        qsizetype size;
        // Reads until nothing is pending, even after a match, so that old events do not report the
        // same change again at the next look.
        while ((size = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (qsizetype at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // An event is a fixed header followed by len bytes of name, padded with zeros. The
                // step must include the padding, while the QByteArray made from event->name below
                // stops at the first zero.
                at += qsizetype(sizeof(inotify_event) + event->len);
                const auto names = m_names.constFind(event->wd);
                // An overflow means that events were lost, so a change has to be assumed. It
                // belongs to no watch, which is why it is tested before the lookup result.
                if (event->mask & IN_Q_OVERFLOW)
                    any = true;
                else if (names != m_names.cend())
                    any = any || event->len == 0 || names->contains(QByteArray(event->name));
            }
        }
        if (any)
            watch(); // a directory may have come or gone
        return any;
#else
        return true;
#endif
    }

private:
#ifdef Q_OS_LINUX
    // A path whose directory does not exist yet is watched through its
    // nearest ancestor, for the name of the next step towards it.
    void watch()
    {
        // IN_MOVED_TO is needed as well as the write events: a file replaced by renaming a new one
        // over it is never modified under its own name.
        constexpr uint32_t events = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO
            | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
        // Collected aside first, so that the old watches can be compared with the new ones below.
        // Adding a directory that is already watched returns the same descriptor, so names from
        // several paths gather under one entry.
        QHash<int, QSet<QByteArray>> names;
        for (const QString &file : globalFiles()) {
            // The file, and its directory as an entry of its parent.
            for (const QString &path : { file, QFileInfo(file).path() }) {
                QByteArray directory = QFile::encodeName(QFileInfo(path).path());
                QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
                int wd;
                // Climbs until a directory can be watched. If /a/b is missing, /a/b/c.conf turns
                // into the name "b" in /a; if /a is missing too, into "a" in the root, which is
                // the empty directory here. A failure at the root ends the loop without a watch
                // for this path.
                while ((wd = inotify_add_watch(m_fd, directory.isEmpty() ? "/" : directory.constData(), events)) < 0
                       && !directory.isEmpty()) {
                    name = directory.mid(directory.lastIndexOf('/') + 1);
                    directory.truncate(directory.lastIndexOf('/'));
                }
                if (wd >= 0)
                    names[wd].insert(name);
            }
        }
        // Drops only the watches that are no longer needed. The kernel answers a removal with an
        // event for that descriptor, which changed() ignores because m_names no longer contains
        // it.
        for (auto it = m_names.cbegin(); it != m_names.cend(); ++it) {
            if (!names.contains(it.key()))
                inotify_rm_watch(m_fd, it.key());
        }
        m_names = names;
    }

    // Stays negative when inotify is unavailable; changed() then returns true at every look.
    int m_fd = -1;
    // By watch: the entries whose changes count.
    QHash<int, QSet<QByteArray>> m_names;
#endif
};

// The last answer of enabled(), with what is needed to tell whether it still holds. All members
// are guarded by mutex, and value means nothing until known is set.
struct SwitchCache
{
    QMutex mutex;
    bool known = false;
    bool value = true;
    QList<QDateTime> stamps; // of the files read last
    std::unique_ptr<ChangeWatch> watch;
};

SwitchCache &switchCache()
{
    // Created at the first use, which C++ makes thread-safe, so all callers lock the same mutex.
    static SwitchCache cache;
    return cache;
}

// Every call to the writer about the global store must use this id; enabled() passes it to holds()
// to find out about changes made by writeGlobal().
const QString globalStoreId = QStringLiteral("global");

} // namespace

// These names are what the files contain. Changing one makes the values already stored under it
// unreachable.
QString keyName(Key key)
{
    switch (key) {
    case Key::LastSubmission:
        return QStringLiteral("LastSubmission");
    case Key::StatisticsCollectionMode:
        return QStringLiteral("StatisticsCollectionMode");
    case Key::SurveyInterval:
        return QStringLiteral("SurveyInterval");
    case Key::LastSurvey:
        return QStringLiteral("LastSurvey");
    case Key::CompletedSurveys:
        return QStringLiteral("CompletedSurveys");
    case Key::ApplicationStartCount:
        return QStringLiteral("ApplicationStartCount");
    case Key::ApplicationTime:
        return QStringLiteral("ApplicationTime");
    case Key::LastEncouragement:
        return QStringLiteral("LastEncouragement");
    case Key::Enabled:
        return QStringLiteral("Enabled");
    case Key::AuditDirectory:
        return QStringLiteral("AuditDirectory");
    }
    Q_UNREACHABLE();
    return QString();
}

QString mainGroup()
{
    return QStringLiteral("Ambrix");
}

QString keyPath(Key key)
{
    // Built once: every setter and every submission asks for some.
    static const std::array<QString, size_t(Key::AuditDirectory) + 1> paths = [] {
        // The size comes from AuditDirectory, so it must remain the last Key and the values must
        // run from 0 without gaps. A key added after it would index past the end in keyPath().
        std::array<QString, size_t(Key::AuditDirectory) + 1> built;
        for (size_t i = 0; i < built.size(); ++i)
            built[i] = mainGroup() + QLatin1Char('/') + keyName(Key(i));
        return built;
    }();
    return paths[size_t(key)];
}

QString sourceGroup(const QString &sourceId)
{
    return QStringLiteral("Source-") + sourceId;
}

QString commonSourceGroup()
{
    return QStringLiteral("dataSourceCommonSettings");
}

QString activeStateKey()
{
    return QStringLiteral("activeState");
}

// Asks the application anew at each call, so a changed organisation name leads to a different
// store from then on. The fixed text at the end ensures that QSettings never gets an empty
// organisation.
QString productOrganization()
{
    QString organization = QCoreApplication::organizationName();
    if (organization.isEmpty())
        organization = QCoreApplication::organizationDomain();
    if (organization.isEmpty())
        organization = QStringLiteral("Unknown Organization");
    return organization;
}

std::unique_ptr<QSettings> openProduct(const QString &productId)
{
    return openProduct(productOrganization(), productId);
}

// Opens a store for use, with the copy of an unreadable file made before the caller can write.
// inspectProduct() opens the same file without that side effect.
std::unique_ptr<QSettings> openProduct(const QString &organization, const QString &productId)
{
    return keepUnreadableCopy(std::make_unique<QSettings>(organization, productPrefix + productId));
}

std::unique_ptr<QSettings> openGlobal(QSettings::Scope scope)
{
    return keepUnreadableCopy(std::make_unique<QSettings>(QSettings::NativeFormat, scope,
                                                          globalOrganization, globalApplication));
}

// The temporary QSettings is only asked where its file would be; the file need not exist.
QString productFileName(const QString &organization, const QString &productId)
{
    return QSettings(organization, productPrefix + productId).fileName();
}

QString globalFileName(QSettings::Scope scope)
{
    return QSettings(QSettings::NativeFormat, scope, globalOrganization, globalApplication).fileName();
}

std::unique_ptr<QSettings> inspectProduct(const QString &organization, const QString &productId)
{
    return std::make_unique<QSettings>(organization, productPrefix + productId);
}

std::unique_ptr<QSettings> inspectGlobal(QSettings::Scope scope, bool withFallbacks)
{
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, scope, globalOrganization, globalApplication);
    // Without fallbacks only the one file of this scope answers; with them, a missing key is also
    // looked up in the organisation-wide and, for the user scope, the system files.
    settings->setFallbacksEnabled(withFallbacks);
    return settings;
}

// Finds the stores by directory listing: the path of a made-up store gives the root and the file
// suffix, then each directory below the root is taken as an organisation and searched for prefixed
// files. The result is sorted by organisation, then by file name.
QList<ProductStore> productStores()
{
    // Where a store of an organisation and a product lies tells where all lie.
    const QString sample = productFileName(QStringLiteral("o"), QStringLiteral("p"));
    const QFileInfo sampleInfo(sample);
    // The extra 1 skips the one-letter product "p", so "Ambrix.p.conf" leaves ".conf".
    const QString suffix = sampleInfo.fileName().mid(productPrefix.size() + 1);
    const QDir root(QFileInfo(sampleInfo.path()).path());
    // Where stores do not lie as one prefixed file with a suffix per product, there is nothing to
    // list this way.
    if (!sampleInfo.fileName().startsWith(productPrefix) || suffix.isEmpty())
        return {};

    QList<ProductStore> stores;
    for (const QString &organization : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir directory(root.filePath(organization));
        const QStringList names = directory.entryList({ productPrefix + QLatin1Char('*') + suffix },
                                                      QDir::Files, QDir::Name);
        for (const QString &name : names) {
            // "Ambrix.demo.conf" has 16 characters; less 7 for the prefix and 5 for the suffix, 4
            // remain: "demo". "Ambrix..conf" leaves an empty id and is skipped below.
            const QString productId = name.mid(productPrefix.size(), name.size() - productPrefix.size() - suffix.size());
            const QString fileName = directory.filePath(name);
            // Only what opening the store by its names finds again.
            if (!productId.isEmpty() && QFileInfo(productFileName(organization, productId)) == QFileInfo(fileName))
                stores.append({ organization, productId, fileName });
        }
    }
    return stores;
}

int readInt(const QSettings &settings, const QString &key, int defaultValue)
{
    // A value of the wrong type reads as the default, not as 0.
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok ? value : defaultValue;
}

QDateTime readDateTime(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    // Written by hand or by an older version: accept an ISO text, nothing else.
    if (value.metaType().id() == QMetaType::QString)
        return QDateTime::fromString(value.toString(), Qt::ISODate);
    return QDateTime();
}

QStringList readStringList(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    switch (value.metaType().id()) {
    case QMetaType::QStringList:
        return value.toStringList();
    case QMetaType::QString: // QSettings gives a one-element list back as a plain string
        return QStringList(value.toString());
    case QMetaType::QVariantList: {
        QStringList list;
        for (const QVariant &item : value.toList()) {
            // Items of another type are skipped rather than converted to text.
            if (item.metaType().id() == QMetaType::QString)
                list.append(item.toString());
        }
        return list;
    }
    default:
        return QStringList();
    }
}

// Never fails: a missing or unusable entry gives a neutral value, such as an invalid date, an
// empty list or NoTelemetry.
ProductValues readProduct(const QSettings &settings)
{
    ProductValues values;
    values.lastSubmission = readDateTime(settings, keyPath(Key::LastSubmission));
    values.telemetryMode = modeOf(settings.value(keyPath(Key::StatisticsCollectionMode)));
    // -1 stands for no readable interval. Other negative numbers are passed on as stored, unlike
    // the two counters below, where a stored -5 becomes 0.
    values.surveyInterval = readInt(settings, keyPath(Key::SurveyInterval), -1);
    values.lastSurvey = readDateTime(settings, keyPath(Key::LastSurvey));
    values.completedSurveys = readStringList(settings, keyPath(Key::CompletedSurveys));
    values.startCount = std::max(0, readInt(settings, keyPath(Key::ApplicationStartCount), 0));
    values.usageTime = std::max(0, readInt(settings, keyPath(Key::ApplicationTime), 0));
    values.lastEncouragement = readDateTime(settings, keyPath(Key::LastEncouragement));
    values.auditDirectory = settings.value(keyPath(Key::AuditDirectory)).toString();
    return values;
}

// A missing switch means on, while one that cannot be understood means off. With fallbacks enabled
// in settings, a system-wide value applies as long as the user has none.
bool readSwitch(const QSettings &settings, bool warn)
{
    const QVariant value = settings.value(keyPath(Key::Enabled));
    if (!value.isValid())
        return true;
    const Switch state = switchOf(value);
    if (state != Switch::Unknown)
        return state == Switch::On;
    if (!warn)
        return false;

    // A switch meant to stop data from leaving fails closed. Name the file
    // that holds the value: the user's, or else the system-wide default.
    QString fileName = settings.fileName();
    if (settings.scope() == QSettings::UserScope) {
        QSettings userOnly(QSettings::NativeFormat, QSettings::UserScope, settings.organizationName(),
                           settings.applicationName());
        // Needed for contains() to answer for the user's file alone; otherwise a system-wide value
        // would be taken for the user's.
        userOnly.setFallbacksEnabled(false);
        if (!userOnly.contains(keyPath(Key::Enabled)))
            fileName = globalFileName(QSettings::SystemScope);
    }
    qCWarning(lcAmbrix) << "The global switch" << value.toString() << "in" << fileName
                        << "is neither on nor off; submissions and surveys stay off";
    return false;
}

GlobalValues readGlobal(const QSettings &settings)
{
    GlobalValues values;
    values.enabled = readSwitch(settings);
    values.lastSurvey = readDateTime(settings, keyPath(Key::LastSurvey));
    values.lastEncouragement = readDateTime(settings, keyPath(Key::LastEncouragement));
    return values;
}

// The mode is stored by name, so the stored value does not depend on the enum's numbers. modeOf()
// is the way back.
QVariant storedMode(Provider::TelemetryMode mode)
{
    return QString(modeKey(mode));
}

// A missing or unknown name gives NoTelemetry, so a damaged entry cannot turn reporting on.
Provider::TelemetryMode modeOf(const QVariant &stored)
{
    return modeFromKey(stored.toString()).value_or(Provider::NoTelemetry);
}

namespace {

// withProduct(), writeProduct() and discardProductChanges() must all build the id here, or they
// would address different stores.
QString productStoreId(const QString &organization, const QString &productId)
{
    return QLatin1String("product/") + organization + QLatin1Char('/') + productId;
}

} // namespace

void withProduct(const QString &productId, const std::function<void(QSettings *)> &use)
{
    // Read once and captured by value, so that the id and the opened file belong to the same
    // organisation whenever the opener runs.
    const QString organization = productOrganization();
    StoreWriter::instance()->withStore(
        productStoreId(organization, productId), [organization, productId] { return openProduct(organization, productId); },
        use);
}

void withGlobal(const std::function<void(QSettings *)> &use)
{
    StoreWriter::instance()->withStore(globalStoreId, [] { return openGlobal(); }, use);
}

void writeProduct(const QString &productId, Key key, const QVariant &value)
{
    const QString organization = productOrganization();
    StoreWriter::instance()->setValue(
        productStoreId(organization, productId), [organization, productId] { return openProduct(organization, productId); },
        keyPath(key), value);
}

QVariantMap discardProductChanges(const QString &productId)
{
    return StoreWriter::instance()->discard(productStoreId(productOrganization(), productId));
}

void writeGlobal(Key key, const QVariant &value)
{
    StoreWriter::instance()->setValue(globalStoreId, [] { return openGlobal(); }, keyPath(key), value);
}

// Answers from the cache while this process has an unwritten change or no watched file changed,
// and otherwise reads the files again. The lock is held throughout, so concurrent callers do not
// read them twice.
bool enabled()
{
    SwitchCache &cache = switchCache();
    const QMutexLocker locker(&cache.mutex);
    // This process's own write, not on disk yet, is the answer.
    if (cache.known && StoreWriter::instance()->holds(globalStoreId))
        return cache.value;
    // The watch must exist before the file is read: a change made in between is then reported at
    // the next look.
    if (!cache.watch)
        cache.watch = std::make_unique<ChangeWatch>();
    // changed() comes first so that it empties the event queue even when no value is known yet.
    if (!cache.watch->changed() && cache.known)
        return cache.value;
    // The writer holds nothing of the global store: its file is free to read.
    // A value that is neither on nor off is warned about once per change.
    QList<QDateTime> stamps;
    // Four time stamps, taken before the value is read: a write during the reading then makes the
    // next comparison differ. Where every look reports a change, they alone keep the warning from
    // being repeated.
    for (const QSettings::Scope scope : { QSettings::UserScope, QSettings::SystemScope }) {
        const QFileInfo file(globalFileName(scope));
        stamps << file.lastModified() << QFileInfo(file.path() + QLatin1String(".conf")).lastModified();
    }
    cache.value = readSwitch(*openGlobal(), !cache.known || stamps != cache.stamps);
    cache.stamps = stamps;
    cache.known = true;
    return cache.value;
}

void setEnabled(bool enabled)
{
    SwitchCache &cache = switchCache();
    // Held across the write and the cache update; otherwise enabled() could see the pending write
    // and still return the old value.
    const QMutexLocker locker(&cache.mutex);
    writeGlobal(Key::Enabled, enabled);
    cache.value = enabled;
    // Set even if the files were never read, since value is now the answer.
    cache.known = true;
}

bool finishWriting(QSettings *settings)
{
    // setValue() only changes memory; the status tells about the writing only after sync().
    settings->sync();
    if (settings->status() == QSettings::AccessError) {
        qCWarning(lcAmbrix) << "Unable to write settings file" << settings->fileName();
        return false;
    }
    return true;
}

// Writes directly to the file of the given scope, past StoreWriter and the cache, and reports
// whether that worked. Running processes notice it through their ChangeWatch.
bool writeGlobalSwitch(bool enabled, QSettings::Scope scope)
{
    const auto settings = openGlobal(scope);
    settings->setValue(keyPath(Key::Enabled), enabled);
    return finishWriting(settings.get());
}

} // namespace SettingsStore
} // namespace Ambrix
