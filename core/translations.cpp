// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "translations_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtCore/QTranslator>

#include <atomic>

#if defined(Q_OS_UNIX) && !defined(Q_OS_ANDROID)
#include <dlfcn.h>
#endif

// The library installs its own catalogue when the application object comes up,
// so no application has to know about it, and loads again when the user
// switches the system language.

using namespace Ambrix;

namespace {

Ambrix::SystemLocaleReader systemLocaleReader = nullptr;

// Runs of the start-up routine from another thread whose loading has not
// happened yet on the application's thread.
std::atomic<int> pendingLoads{0};

bool takePendingLoad()
{
    int pending = pendingLoads.load();
    while (pending > 0) {
        if (pendingLoads.compare_exchange_weak(pending, pending - 1))
            return true;
    }
    return false;
}

QLocale systemLocale()
{
    return systemLocaleReader ? systemLocaleReader() : QLocale::system();
}

#ifndef Q_OS_ANDROID
// The data directory of the installation this library was loaded from: the
// library's own directory, then the path from the install libdir to the
// install datadir, so that a prefix chosen at install time (or moved
// afterwards) still finds its catalogues.
QString installedDataDir()
{
#ifdef AMBRIX_LIBDIR_TO_DATADIR
    QString libraryDir;
#if defined(Q_OS_UNIX)
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&installTranslationCatalogues), &info) && info.dli_fname && *info.dli_fname)
        libraryDir = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
#else
    // Libraries lie beside the executable there.
    libraryDir = QCoreApplication::applicationDirPath();
#endif
    if (!libraryDir.isEmpty())
        return QDir::cleanPath(libraryDir + QLatin1Char('/') + QLatin1String(AMBRIX_LIBDIR_TO_DATADIR));
#endif
    return QString();
}
#endif

// The installed catalogue for language, or an empty string when there is none.
QString catalogueFile(const QString &language)
{
    const QString relative = QLatin1String("locale/") + language
            + QLatin1String("/LC_MESSAGES/ambrixprovider6_qt.qm");
#ifdef Q_OS_ANDROID
    const QString path = QLatin1String("assets:/share/") + relative;
    return QFileInfo::exists(path) ? path : QString();
#else
    // The installation's own catalogue first: the data directories may hold
    // another installation's, such as the prefix this one was configured for.
    const QString dataDir = installedDataDir();
    if (!dataDir.isEmpty()) {
        const QString installed = dataDir + QLatin1Char('/') + relative;
        if (QFileInfo(installed).isFile())
            return installed;
    }
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative);
#endif
}

bool loadCatalogueFor(const QString &language)
{
    const QString path = catalogueFile(language);
    if (path.isEmpty())
        return false;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(path)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

class LanguageChangeWatcher : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override;

    QString loadedLanguage;
};

void loadCatalogues(bool reloading)
{
    // English first, beneath everything else: it corrects the English source texts.
    loadCatalogueFor(QStringLiteral("en"));

    const QLocale locale = systemLocale();
    const QString name = locale.name();
    if (name != QLatin1String("en") && !loadCatalogueFor(name) && !loadCatalogueFor(locale.bcp47Name())) {
        const qsizetype separator = name.indexOf(QLatin1Char('_'));
        if (separator > 0)
            loadCatalogueFor(name.left(separator));
    }

    if (!reloading) {
        QCoreApplication *app = QCoreApplication::instance();
        auto *watcher = new LanguageChangeWatcher(app);
        watcher->loadedLanguage = name;
        app->installEventFilter(watcher);
    }
}

// Every installed translator sends a LanguageChange too; only a different
// system language loads again, and never consumes the event.
bool LanguageChangeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        const QString name = systemLocale().name();
        if (name != loadedLanguage) {
            loadedLanguage = name;
            loadCatalogues(true);
        }
    }
    return QObject::eventFilter(watched, event);
}

// Carries the first load to the application's thread when the library is
// loaded on another one.
class Loader : public QObject
{
protected:
    void timerEvent(QTimerEvent *) override
    {
        if (takePendingLoad())
            loadCatalogues(false);
        deleteLater();
    }
};

// A child of whoever hands out texts; the application forgets a destroyed
// filter by itself.
class LanguageChangeFollower : public QObject
{
public:
    LanguageChangeFollower(QObject *receiver, std::function<void()> changed)
        : QObject(receiver)
        , m_changed(std::move(changed))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
            m_changed();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
};

} // namespace

/*!
    Loads the catalogues for the application object, on its thread: at once
    when called there, otherwise from that thread's event loop.
*/
void Ambrix::installTranslationCatalogues()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        loadCatalogues(false);
        return;
    }
    // The QML engine loads plugins on its loader thread, and creates the
    // objects whose texts it binds before the event loop runs: those objects
    // call ensureTranslationCatalogues() first.
    ++pendingLoads;
    auto *loader = new Loader;
    loader->moveToThread(app->thread());
    QCoreApplication::postEvent(loader, new QTimerEvent(0), Qt::HighEventPriority);
}

Q_COREAPP_STARTUP_FUNCTION(installTranslationCatalogues)

/*!
    Loads, on the application's thread, the catalogues whose loading the
    start-up routine left to that thread's event loop, so that texts asked for
    before the loop runs are translated. Does nothing on other threads.
*/
void Ambrix::ensureTranslationCatalogues()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    while (takePendingLoad())
        loadCatalogues(false);
}

void Ambrix::setSystemLocaleReader(SystemLocaleReader reader)
{
    systemLocaleReader = reader;
}

void Ambrix::followLanguageChanges(QObject *receiver, std::function<void()> changed)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !receiver)
        return;
    app->installEventFilter(new LanguageChangeFollower(receiver, std::move(changed)));
}
