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
#include <QtCore/QMutex>

#include <algorithm>
#include <array>

#include <atomic>

#ifdef Q_OS_LINUX
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Ambrix {
namespace SettingsStore {

namespace {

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
        QFile::remove(copy);
        if (QFile::copy(settings->fileName(), copy))
            qCWarning(lcAmbrix) << "Settings file" << settings->fileName()
                                << "could not be read; kept a copy as" << copy;
    }
    return settings;
}

enum class Switch { On, Off, Unknown };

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

// What tells a changed file from an unchanged one without reading it. A file
// replaced by a rename has a new identity; one rewritten in place a new time.
struct FileSignature
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds
    qint64 changed = 0;

    bool operator==(const FileSignature &other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode
            && size == other.size && modified == other.modified && changed == other.changed;
    }
};

FileSignature signatureOf(const QByteArray &path)
{
    FileSignature signature;
#ifdef Q_OS_LINUX
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return signature;
    signature.exists = true;
    signature.device = quint64(info.st_dev);
    signature.inode = quint64(info.st_ino);
    signature.size = qint64(info.st_size);
    signature.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    signature.changed = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
#else
    const QFileInfo info(QFile::decodeName(path));
    if (!info.exists())
        return signature;
    signature.exists = true;
    signature.size = info.size();
    signature.modified = info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch() * 1000000;
    signature.changed = info.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch() * 1000000;
#endif
    return signature;
}

// The files QSettings reads for the global store: the user's and the
// system's, each with the organisation-wide file as fallback.
constexpr int globalFileCount = 4;

#ifdef Q_OS_LINUX
// Tells with one system call and no path lookup whether anything happened in
// the directories of the global store's files since the last look. A
// directory that does not exist yet is watched through its nearest ancestor.
class ChangeWatch
{
public:
    bool start(const std::array<QByteArray, globalFileCount> &paths)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            return false;
        // An epoll set holding the watch says whether an event is queued for
        // less than the watch itself does: the kernel has marked it ready by
        // the time the writer's own call returns, and the check only looks.
        m_ready = epoll_create1(EPOLL_CLOEXEC);
        epoll_event event {};
        event.events = EPOLLIN;
        if (m_ready < 0 || epoll_ctl(m_ready, EPOLL_CTL_ADD, m_fd, &event) != 0) {
            if (m_ready >= 0)
                ::close(m_ready);
            ::close(m_fd);
            m_fd = m_ready = -1;
            return false;
        }
        watch(paths);
        return true;
    }

    // Called again after every change: a directory may have appeared.
    void watch(const std::array<QByteArray, globalFileCount> &paths)
    {
        constexpr uint32_t events = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO
            | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
        for (const QByteArray &path : paths) {
            QByteArray directory = path.left(path.lastIndexOf('/'));
            while (!directory.isEmpty() && inotify_add_watch(m_fd, directory.constData(), events) < 0)
                directory.truncate(directory.lastIndexOf('/'));
            if (directory.isEmpty())
                inotify_add_watch(m_fd, "/", events);
        }
    }

    bool changed()
    {
        epoll_event event;
        if (::epoll_wait(m_ready, &event, 1, 0) == 0)
            return false;
        bool any = false;
        alignas(inotify_event) char buffer[4096];
        while (::read(m_fd, buffer, sizeof buffer) > 0)
            any = true;
        return any;
    }

private:
    int m_fd = -1;
    int m_ready = -1;
};
#endif

struct SwitchCache
{
    QMutex mutex;
    bool read = false;  // read at least once
    bool valid = false; // value holds for these signatures
    bool value = true;
    std::array<QByteArray, globalFileCount> paths;
    std::array<FileSignature, globalFileCount> signatures;
    // This process's own writes of the switch not yet on disk: until they
    // are, the value in memory is the answer.
    std::atomic<int> ownWrites { 0 };
#ifdef Q_OS_LINUX
    bool watching = false;
    bool watchTried = false;
    ChangeWatch watch;
#endif
};

SwitchCache &switchCache()
{
    static SwitchCache cache;
    return cache;
}

std::array<FileSignature, globalFileCount> globalSignatures(SwitchCache &cache)
{
    if (cache.paths[0].isEmpty()) {
        const QString user = globalFileName(QSettings::UserScope);
        const QString system = globalFileName(QSettings::SystemScope);
        cache.paths = { QFile::encodeName(user), QFile::encodeName(QFileInfo(user).path() + QLatin1String(".conf")),
                        QFile::encodeName(system),
                        QFile::encodeName(QFileInfo(system).path() + QLatin1String(".conf")) };
    }
    std::array<FileSignature, globalFileCount> signatures;
    for (int i = 0; i < globalFileCount; ++i)
        signatures[i] = signatureOf(cache.paths[i]);
    return signatures;
}

// A time stamp's clock ticks coarsely: a file written within the last tick
// may change again without a new time, so such a reading is not kept.
bool settled(const std::array<FileSignature, globalFileCount> &signatures)
{
    constexpr qint64 margin = 50 * 1000000; // nanoseconds, well above any tick
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000000;
    return std::all_of(signatures.cbegin(), signatures.cend(), [now](const FileSignature &file) {
        return !file.exists || (now - file.modified > margin && now - file.changed > margin);
    });
}

} // namespace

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
    return mainGroup() + QLatin1Char('/') + keyName(key);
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

std::unique_ptr<QSettings> openProduct(const QString &organization, const QString &productId)
{
    return keepUnreadableCopy(std::make_unique<QSettings>(organization, productPrefix + productId));
}

std::unique_ptr<QSettings> openGlobal(QSettings::Scope scope)
{
    return keepUnreadableCopy(std::make_unique<QSettings>(QSettings::NativeFormat, scope,
                                                          globalOrganization, globalApplication));
}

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
    settings->setFallbacksEnabled(withFallbacks);
    return settings;
}

QList<ProductStore> productStores()
{
    // Where a store of an organisation and a product lies tells where all lie.
    const QString sample = productFileName(QStringLiteral("o"), QStringLiteral("p"));
    const QFileInfo sampleInfo(sample);
    const QString suffix = sampleInfo.fileName().mid(productPrefix.size() + 1);
    const QDir root(QFileInfo(sampleInfo.path()).path());
    if (!sampleInfo.fileName().startsWith(productPrefix) || suffix.isEmpty())
        return {};

    QList<ProductStore> stores;
    for (const QString &organization : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir directory(root.filePath(organization));
        const QStringList names = directory.entryList({ productPrefix + QLatin1Char('*') + suffix },
                                                      QDir::Files, QDir::Name);
        for (const QString &name : names) {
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
            if (item.metaType().id() == QMetaType::QString)
                list.append(item.toString());
        }
        return list;
    }
    default:
        return QStringList();
    }
}

ProductValues readProduct(const QSettings &settings)
{
    ProductValues values;
    values.lastSubmission = readDateTime(settings, keyPath(Key::LastSubmission));
    values.telemetryMode = modeFromKey(settings.value(keyPath(Key::StatisticsCollectionMode)).toString())
                               .value_or(Provider::NoTelemetry);
    values.surveyInterval = readInt(settings, keyPath(Key::SurveyInterval), -1);
    values.lastSurvey = readDateTime(settings, keyPath(Key::LastSurvey));
    values.completedSurveys = readStringList(settings, keyPath(Key::CompletedSurveys));
    values.startCount = std::max(0, readInt(settings, keyPath(Key::ApplicationStartCount), 0));
    values.usageTime = std::max(0, readInt(settings, keyPath(Key::ApplicationTime), 0));
    values.lastEncouragement = readDateTime(settings, keyPath(Key::LastEncouragement));
    values.auditDirectory = settings.value(keyPath(Key::AuditDirectory)).toString();
    return values;
}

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

QVariant storedMode(Provider::TelemetryMode mode)
{
    return QString(modeKey(mode));
}

void withProduct(const QString &productId, const std::function<void(QSettings *)> &use)
{
    const QString organization = productOrganization();
    StoreWriter::instance()->withStore(
        QLatin1String("product/") + organization + QLatin1Char('/') + productId,
        [&] { return openProduct(organization, productId); }, use);
}

void withGlobal(const std::function<void(QSettings *)> &use)
{
    StoreWriter::instance()->withStore(QStringLiteral("global"), [] { return openGlobal(); }, use);
}

void writeProduct(const QString &productId, Key key, const QVariant &value)
{
    withProduct(productId, [&](QSettings *settings) { settings->setValue(keyPath(key), value); });
}

void writeGlobal(Key key, const QVariant &value)
{
    withGlobal([&](QSettings *settings) { settings->setValue(keyPath(key), value); });
}

bool enabled()
{
    SwitchCache &cache = switchCache();
    const QMutexLocker locker(&cache.mutex);
    if (cache.ownWrites.load(std::memory_order_acquire) > 0)
        return cache.value;
#ifdef Q_OS_LINUX
    if (!cache.watchTried) {
        cache.watchTried = true;
        globalSignatures(cache); // fills in the paths
        cache.watching = cache.watch.start(cache.paths);
    }
    if (cache.watching) {
        if (cache.valid && !cache.watch.changed())
            return cache.value;
        cache.watch.watch(cache.paths);
    }
#endif
    const auto signatures = globalSignatures(cache);
    const bool changed = !cache.read || signatures != cache.signatures;
    if (cache.valid && !changed)
        return cache.value;
    // A store of its own, not this turn's session: that holds what the file
    // said when the turn began. Warned about once per change of the files.
    cache.value = readSwitch(*openGlobal(), changed);
    cache.read = true;
    cache.signatures = signatures;
    // Without a watch, a file written within the last tick of its clock is
    // read again at the next check.
    cache.valid = true;
#ifdef Q_OS_LINUX
    if (!cache.watching)
#endif
        cache.valid = settled(signatures);
    return cache.value;
}

void setEnabled(bool enabled)
{
    SwitchCache &cache = switchCache();
    const QMutexLocker locker(&cache.mutex);
    cache.ownWrites.fetch_add(1, std::memory_order_relaxed);
    writeGlobal(Key::Enabled, enabled);
    StoreWriter::instance()->enqueue([&cache] {
        cache.ownWrites.fetch_sub(1, std::memory_order_release);
    });
    // Once on disk the files decide again, which then say the same.
    cache.value = enabled;
    cache.read = true;
    cache.valid = false;
}

bool finishWriting(QSettings *settings)
{
    settings->sync();
    if (settings->status() == QSettings::AccessError) {
        qCWarning(lcAmbrix) << "Unable to write settings file" << settings->fileName();
        return false;
    }
    return true;
}

bool writeGlobalSwitch(bool enabled, QSettings::Scope scope)
{
    const auto settings = openGlobal(scope);
    settings->setValue(keyPath(Key::Enabled), enabled);
    return finishWriting(settings.get());
}

} // namespace SettingsStore
} // namespace Ambrix
