// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/auditloguicontroller.h>
#include <AmbrixCore/cpuinfosource.h>
#include <AmbrixCore/feedbackconfiguicontroller.h>

#include "translations_p.h"

#include "testenvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTranslator>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace Ambrix;

namespace {

// Checks which translation catalogues the library installs on the application, in what order, and
// which texts come out of them. The in-process tests run under a forced German locale, swap the
// system language through setSystemLocaleReader and send LanguageChange events, then look at the
// translators below qApp. Those translators pile up from one test to the next, so the first two
// tests count on running first, while the later ones compare with a list taken at their own start.
// The table tests start a probe process per locale and read its JSON report, and the last one
// compares the .ts sources with their compiled form.
const QString catalogueName = QStringLiteral("/LC_MESSAGES/ambrixprovider6_qt.qm");
// Expected paths are this directory, the language and catalogueName joined, so "de" gives <data
// dir>/locale/de/LC_MESSAGES/ambrixprovider6_qt.qm.
const QString buildLocaleDir = QStringLiteral(AMBRIX_TEST_DATA_DIR "/locale/");

// Lists the files behind the translators that are direct children of qApp, oldest first. Qt asks
// the translator installed last first, so the end of the list wins. A translator without qApp as
// its parent would not show up here.
QStringList installedTranslators()
{
    QStringList paths;
    const QList<QTranslator *> translators
            = qApp->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QTranslator *translator : translators)
        paths.append(translator->filePath());
    return paths;
}

// Gives the paths in the order of the languages passed in, which has to be the expected order of
// installation, since the tests compare whole lists.
QStringList buildCatalogues(const QStringList &languages)
{
    QStringList paths;
    for (const QString &language : languages)
        paths.append(buildLocaleDir + language + catalogueName);
    return paths;
}

// Counts the children of qApp that are plain QObjects, which is how the tests count language
// watchers. Comparing meta-objects leaves out classes with one of their own, such as QTranslator.
int plainChildren()
{
    int count = 0;
    for (const QObject *child : qApp->children()) {
        if (child->metaObject() == &QObject::staticMetaObject)
            ++count;
    }
    return count;
}

QString cpuSourceName()
{
    return CpuInfoSource().name();
}

// sendEvent delivers before it returns and does not take ownership, so the event can live on the
// stack and callers can check the result on the next line.
void sendLanguageChange()
{
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(qApp, &change);
}

QLocale french()
{
    return QLocale(QStringLiteral("fr_FR"));
}

QLocale american()
{
    return QLocale(QStringLiteral("en_US"));
}

QLocale german()
{
    return QLocale(QStringLiteral("de_DE"));
}

// One translation element of a .ts file. The type is empty when the attribute is absent, which is
// what cataloguesComplete takes as finished.
struct Message
{
    QString translation;
    QString type;
};
using Catalogue = QMap<QPair<QString, QString>, Message>;

// Maps context and source text to their translation. The error is written only on failure, so
// callers must pass in an empty string and check it afterwards; what was read up to the failure is
// still returned. A repeated pair of context and source keeps the later entry.
Catalogue readCatalogue(const QString &path, QString *error)
{
    Catalogue catalogue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return catalogue;
    }
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    // Context and source are carried over from earlier elements until a translation completes the
    // entry. This relies on the order in the file: the context's name before its messages, and
    // each source before its translation.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            Message message;
            // The attributes have to be taken first, because readElementText moves the reader on
            // to the end of the element.
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            message.translation = xml.readElementText();
            catalogue.insert({context, source}, message);
        }
    }
    // This also catches child elements inside a text, which readElementText treats as an error by
    // default.
    if (xml.hasError())
        *error = xml.errorString();
    return catalogue;
}

// Collects the whole matches from left to right, duplicates included: "%\\d" on "%2 of %1" gives
// "%2", "%1".
QStringList matches(const QString &pattern, const QString &text)
{
    QStringList found;
    auto it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured());
    return found;
}

} // namespace

class tst_Translations : public QObject
{
    Q_OBJECT

public:
    // QtTest calls this before it constructs the application, so the locale and the data
    // directories are in place before Qt first looks at them.
    static void initMain()
    {
        AmbrixTest::isolateUserDirectories();
        qputenv("LC_ALL", "de_DE.UTF-8");
        qputenv("LANG", "de_DE.UTF-8");
        // LANGUAGE may hold a list of preferred languages from the user's session, which could
        // compete with the German set above.
        qunsetenv("LANGUAGE");
        // Replaces the system's data directories, so catalogues installed there cannot stand in
        // for the ones under test.
        qputenv("XDG_DATA_DIRS", AMBRIX_TEST_DATA_DIR);
    }

private Q_SLOTS:
    void cleanup();

    // QtTest runs the slots in the order of declaration. This test and languageChange expect
    // exactly one English and one German catalogue, so a test that installs more must not move
    // ahead of them.
    void germanAtStart();
    void languageChange();
    void startUpOnAnotherThread();
    void startUpOnAnotherThreadBeforeTheEventLoop();

    void fallbackOrder_data();
    void fallbackOrder();
    void mendedEnglish_data();
    void mendedEnglish();

    void cataloguesComplete_data();
    void cataloguesComplete();
};

// Runs after every test function and data row, even a failed one. Without it, a languageChange
// that stops half-way would leave French in place, and the thread tests, which expect German,
// would fail too.
void tst_Translations::cleanup()
{
    setSystemLocaleReader(nullptr);
}

void tst_Translations::germanAtStart()
{
    QCOMPARE(QLocale::system().name(), QStringLiteral("de_DE"));
    // No de_DE catalogue: its BCP 47 name, de, is next.
    QCOMPARE(installedTranslators(), buildCatalogues({QStringLiteral("en"), QStringLiteral("de")}));
    // The one plain child is the language watcher.
    QCOMPARE(plainChildren(), 1);

    QCOMPARE(cpuSourceName(), QStringLiteral("CPU-Informationen"));

    FeedbackConfigUiController controller;
    controller.setApplicationName(QStringLiteral("Writer"));
    QCOMPARE(controller.telemetryName(Provider::BasicUsageStatistics),
             QStringLiteral("Grundlegende Systeminformationen und Nutzungsstatistiken"));
    QCOMPARE(controller.telemetryDescription(Provider::BasicSystemInformation),
             QStringLiteral("Grundlegende Systeminformationen wie die Version von Writer und des Betriebssystems teilen"));
    QCOMPARE(controller.surveyModeDescription(1), QStringLiteral("Höchstens viermal im Jahr an Umfragen zu Writer teilnehmen"));
    controller.setApplicationName(QString());
    // Without an application name the sentence is worded differently, "zur Anwendung" for "zu
    // Writer", rather than left with a gap.
    QCOMPARE(controller.surveyModeDescription(1), QStringLiteral("Höchstens viermal im Jahr an Umfragen zur Anwendung teilnehmen"));

    const QString auditDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/ambrix/audit/");
    QVERIFY(QDir().mkpath(auditDir));
    // The file name carries the time of the entry: 20250303-140509 is the 3 March 2025, 14:05:09
    // asked for below.
    QFile file(auditDir + QStringLiteral("20250303-140509.log"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"startCount": {"data": {"value": 3}, "description": "Starts", "telemetryMode": "BasicUsageStatistics"}})");
    // Closing writes out the buffered data before the controller reads the file.
    file.close();
    AuditLogUiController audit;
    // The labels and the category are translated, while the description and the key come from the
    // file as they are. The data is indented JSON with its quotes escaped for HTML. The category
    // has a shorter text than telemetryName gives for the same mode.
    QCOMPARE(audit.logEntry(QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9))),
             QStringLiteral("<b>Starts</b><br/>Kategorie: <i>Grundlegende Nutzungsstatistiken</i><br/>"
                            "Schlüssel: <i>startCount</i><br/>Übermittelte Daten: <tt>{\n    &quot;value&quot;: 3\n}\n</tt><br/><br/>"));
    QVERIFY(QDir(auditDir).removeRecursively());
}

void tst_Translations::languageChange()
{
    const QStringList atStart = installedTranslators();
    QCOMPARE(atStart, buildCatalogues({QStringLiteral("en"), QStringLiteral("de")}));

    // The system language is unchanged: nothing loads, however the event comes.
    sendLanguageChange();
    // A posted event belongs to the event queue, which deletes it, so unlike the one in
    // sendLanguageChange it must be on the heap.
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::LanguageChange));
    QCoreApplication::processEvents();
    QCOMPARE(installedTranslators(), atStart);

    FeedbackConfigUiController controller;
    controller.setApplicationName(QStringLiteral("Writer"));
    QCOMPARE(controller.telemetryName(Provider::NoTelemetry), QStringLiteral("Deaktiviert"));
    Provider provider;
    controller.setFeedbackProvider(&provider);
    AuditLogUiController audit;
    // Reads the name the way a view would, through the list of modes. An empty list gives an empty
    // string, so it fails the comparison instead of crashing.
    auto firstModeName = [&] { return controller.telemetryModes().value(0).toMap().value(QStringLiteral("name")).toString(); };
    QCOMPARE(firstModeName(), QStringLiteral("Deaktiviert"));
    // The spies start after the events above, so what they record comes from the switch to French.
    QSignalSpy textsChanged(&controller, &FeedbackConfigUiController::textsChanged);
    QSignalSpy auditTextsChanged(&audit, &AuditLogUiController::textsChanged);

    setSystemLocaleReader(french);
    sendLanguageChange();
    // Views that bind to the controllers' texts hear of it once the French catalogue is in.
    QVERIFY(!textsChanged.isEmpty());
    QVERIFY(!auditTextsChanged.isEmpty());
    QCOMPARE(firstModeName(), QStringLiteral("Désactivé"));
    QCOMPARE(controller.surveyModes().value(0).toMap().value(QStringLiteral("description")).toString(),
             QStringLiteral("Ne pas participer aux enquêtes d’utilisabilité sur Writer"));
    // Earlier catalogues stay installed and new ones go on top: en, de becomes en, de, en, fr.
    // English is added again below French, so a text missing in French falls back to English and
    // not to German.
    const QStringList afterFrench = atStart + buildCatalogues({QStringLiteral("en"), QStringLiteral("fr")});
    QCOMPARE(installedTranslators(), afterFrench);
    QCOMPARE(controller.telemetryName(Provider::NoTelemetry), QStringLiteral("Désactivé"));
    QCOMPARE(controller.surveyModeDescription(0), QStringLiteral("Ne pas participer aux enquêtes d’utilisabilité sur Writer"));
    QCOMPARE(cpuSourceName(), QStringLiteral("Informations sur le processeur"));

    // A second event for the same language must not stack the pair again.
    sendLanguageChange();
    QCOMPARE(installedTranslators(), afterFrench);

    // Back to English: the English catalogue, on top again, hides the French texts.
    setSystemLocaleReader(american);
    sendLanguageChange();
    // The list is now en, de, en, fr, en, en: English once as the base and once as the language of
    // en_US.
    QCOMPARE(installedTranslators(), afterFrench + buildCatalogues({QStringLiteral("en"), QStringLiteral("en")}));
    QCOMPARE(controller.telemetryName(Provider::NoTelemetry), QStringLiteral("Disabled"));
    QCOMPARE(cpuSourceName(), QStringLiteral("CPU information"));
    QCOMPARE(controller.telemetryDescription(Provider::BasicSystemInformation),
             QStringLiteral("Share basic system information such as the version of Writer and the operating system"));

    // German is already installed further down, but English now hides it, so it has to come out on
    // top again.
    setSystemLocaleReader(german);
    sendLanguageChange();
    QCOMPARE(controller.telemetryName(Provider::NoTelemetry), QStringLiteral("Deaktiviert"));

    // Reloading never adds another watcher.
    QCOMPARE(plainChildren(), 1);
}

// A library loaded by another thread than the application's runs the start-up
// routine there; the catalogues still go to the application, from its thread.
void tst_Translations::startUpOnAnotherThread()
{
    // Earlier tests have left their catalogues and watcher behind, so this test checks only what
    // is added to them.
    const QStringList before = installedTranslators();
    const int watchers = plainChildren();

    std::unique_ptr<QThread> thread(QThread::create([] { installTranslationCatalogues(); }));
    thread->start();
    QVERIFY(thread->wait(10000));
    // wait blocks the application's thread without running its event loop, so the load handed over
    // by the worker is still pending here.
    QCOMPARE(installedTranslators(), before);

    // QTRY_COMPARE keeps processing events until the lists match or time runs out, which lets the
    // pending load happen.
    QTRY_COMPARE(installedTranslators(), before + buildCatalogues({QStringLiteral("en"), QStringLiteral("de")}));
    const QList<QTranslator *> translators = qApp->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly);
    // The last translator is the newest. A child has to live in the same thread as its parent,
    // here qApp.
    QCOMPARE(translators.constLast()->thread(), qApp->thread());
    // Each run of the routine watches the language once more.
    QCOMPARE(plainChildren(), watchers + 1);
}

// The QML engine loads the library on its loader thread and binds the texts
// of the objects it creates before the event loop runs: a controller made
// then still hands out translated texts, and the load is not repeated later.
void tst_Translations::startUpOnAnotherThreadBeforeTheEventLoop()
{
    const QStringList before = installedTranslators();
    std::unique_ptr<QThread> thread(QThread::create([] { installTranslationCatalogues(); }));
    thread->start();
    QVERIFY(thread->wait(10000));

    const QStringList loaded = before + buildCatalogues({QStringLiteral("en"), QStringLiteral("de")});
    // Creating the controller must carry out the pending load at once: the next line checks the
    // list before any event has been processed.
    FeedbackConfigUiController controller;
    QCOMPARE(installedTranslators(), loaded);
    AuditLogUiController audit;
    // Delivers whatever the worker thread queued. The unchanged list shows that neither this nor
    // the second controller loads the catalogues again.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(installedTranslators(), loaded);
}

// Each row gives a locale, the files to create and the ones expected to load, in order of
// installation. Together they pin down the rule: English first, then the first catalogue that
// loads among the full name, the BCP 47 name and the bare language.
void tst_Translations::fallbackOrder_data()
{
    // Catalogues as "<where>:<language>", where is the data home (XDG_DATA_HOME),
    // the data directories (XDG_DATA_DIRS) or the datadir of the installation
    // the probe loads the library from ("installed"); "!" before the language
    // makes the file one that cannot be loaded.
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QStringList>("catalogues");
    QTest::addColumn<QStringList>("loaded");

    const QString en = QStringLiteral("dirs:en");
    QTest::newRow("de_DE, catalogues en and de")
            << QByteArray("de_DE.UTF-8") << QStringList{en, QStringLiteral("dirs:de")}
            << QStringList{en, QStringLiteral("dirs:de")};
    QTest::newRow("de_DE, the full name first")
            << QByteArray("de_DE.UTF-8")
            << QStringList{en, QStringLiteral("dirs:de_DE"), QStringLiteral("dirs:de")}
            << QStringList{en, QStringLiteral("dirs:de_DE")};
    // A file that exists but fails to load must not end the search, so de is tried next.
    QTest::newRow("de_DE, broken full name")
            << QByteArray("de_DE.UTF-8")
            << QStringList{en, QStringLiteral("dirs:!de_DE"), QStringLiteral("dirs:de")}
            << QStringList{en, QStringLiteral("dirs:de")};
    QTest::newRow("de_AT, BCP 47 before the language")
            << QByteArray("de_AT.UTF-8")
            << QStringList{en, QStringLiteral("dirs:de-AT"), QStringLiteral("dirs:de")}
            << QStringList{en, QStringLiteral("dirs:de-AT")};
    QTest::newRow("de_AT, the language last")
            << QByteArray("de_AT.UTF-8") << QStringList{en, QStringLiteral("dirs:de")}
            << QStringList{en, QStringLiteral("dirs:de")};
    QTest::newRow("zh_TW, the language last")
            << QByteArray("zh_TW.UTF-8") << QStringList{en, QStringLiteral("dirs:zh")}
            << QStringList{en, QStringLiteral("dirs:zh")};
    // English is the base and also the last name tried for en_US, so the same file is listed
    // twice.
    QTest::newRow("en_US ends in en again")
            << QByteArray("en_US.UTF-8") << QStringList{en} << QStringList{en, en};
    QTest::newRow("C tries C and its BCP 47 name, en")
            << QByteArray("C.UTF-8") << QStringList{en} << QStringList{en, en};
    QTest::newRow("no English catalogue")
            << QByteArray("fr_FR.UTF-8") << QStringList{QStringLiteral("dirs:fr")}
            << QStringList{QStringLiteral("dirs:fr")};
    QTest::newRow("the data home before the data directories")
            << QByteArray("fr_FR.UTF-8")
            << QStringList{en, QStringLiteral("home:en"), QStringLiteral("dirs:fr"), QStringLiteral("home:fr")}
            << QStringList{QStringLiteral("home:en"), QStringLiteral("home:fr")};
    // The installation comes before the data home as well: home:fr is there but not loaded.
    QTest::newRow("the installation before the data directories")
            << QByteArray("fr_FR.UTF-8")
            << QStringList{QStringLiteral("installed:en"), QStringLiteral("installed:fr"), QStringLiteral("dirs:fr"),
                           QStringLiteral("home:fr")}
            << QStringList{QStringLiteral("installed:en"), QStringLiteral("installed:fr")};
    // The place is chosen for each catalogue separately, so English and French may come from
    // different ones.
    QTest::newRow("the data directories where the installation has none")
            << QByteArray("fr_FR.UTF-8")
            << QStringList{QStringLiteral("installed:en"), QStringLiteral("dirs:fr")}
            << QStringList{QStringLiteral("installed:en"), QStringLiteral("dirs:fr")};
    QTest::newRow("the installation alone")
            << QByteArray("de_DE.UTF-8") << QStringList{QStringLiteral("installed:en"), QStringLiteral("installed:de")}
            << QStringList{QStringLiteral("installed:en"), QStringLiteral("installed:de")};
    QTest::newRow("no catalogues") << QByteArray("fr_FR.UTF-8") << QStringList() << QStringList();
}

// Builds the row's catalogues in a temporary tree, runs the probe there and turns the paths it
// reports back into the "<where>:<language>" form of the table.
void tst_Translations::fallbackOrder()
{
    QFETCH(QByteArray, locale);
    QFETCH(QStringList, catalogues);
    QFETCH(QStringList, loaded);

    // The probe loads a copy of the library from an installation of its own,
    // so neither the build tree's catalogues nor an installed library's are
    // found beside it.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString libraryDir = root.filePath(QStringLiteral("prefix/lib"));
    // The installed datadir is derived from the library's directory. cleanPath resolves any "..",
    // so the result can be compared as a prefix of the reported paths; a relative part of
    // "../share", for instance, would give prefix/share.
    const QHash<QString, QString> roots{
            {QStringLiteral("home"), root.filePath(QStringLiteral("home"))},
            {QStringLiteral("dirs"), root.filePath(QStringLiteral("dirs"))},
            {QStringLiteral("installed"), QDir::cleanPath(libraryDir + QStringLiteral("/" AMBRIX_LIBDIR_TO_DATADIR))}};
    for (const QString &dir : roots)
        QVERIFY(QDir().mkpath(dir));
    QVERIFY(QDir().mkpath(libraryDir));
    // The copy is named after the soname, because that is the name the dynamic loader looks for in
    // LD_LIBRARY_PATH.
    QVERIFY(QFile::copy(QStringLiteral(AMBRIX_CORE_LIBRARY), libraryDir + QStringLiteral("/" AMBRIX_CORE_SONAME)));
    // For example, "dirs:!de_DE" splits into the place dirs and "!de_DE"; the mark is cut off, and
    // a broken file is written for de_DE.
    for (const QString &catalogue : std::as_const(catalogues)) {
        const QString where = catalogue.section(QLatin1Char(':'), 0, 0);
        QString language = catalogue.section(QLatin1Char(':'), 1);
        const bool broken = language.startsWith(QLatin1Char('!'));
        if (broken)
            language.remove(0, 1);
        const QString path = roots.value(where) + QStringLiteral("/locale/") + language + catalogueName;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (broken) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a catalogue");
        } else {
            // The English file serves for all languages, as only the paths are compared here, not
            // the texts.
            QVERIFY(QFile::copy(buildLocaleDir + QStringLiteral("en") + catalogueName, path));
        }
    }

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    environment.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
    environment.remove(QStringLiteral("LANGUAGE"));
    // Both variables point into the temporary tree, which keeps the user's and the system's
    // catalogues out of the result.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), roots.value(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), roots.value(QStringLiteral("dirs")));
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), libraryDir);
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(AMBRIX_TRANSLATION_PROBE), QStringList());
    QVERIFY2(probe.waitForFinished(30000), qPrintable(probe.errorString()));
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);

    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(probe.readAllStandardOutput(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));

    // Shortens each path for one state of the report: <root>/dirs/locale/de followed by
    // catalogueName becomes "dirs:de". A path outside the three roots stays whole, so the
    // comparison fails and shows where it came from.
    auto loadedBy = [&](const QString &state) {
        QStringList found;
        const QJsonArray paths = report.value(state).toObject().value(QStringLiteral("translators")).toArray();
        for (const QJsonValue &path : paths) {
            QString name = path.toString();
            for (auto it = roots.cbegin(); it != roots.cend(); ++it) {
                const QString prefix = it.value() + QStringLiteral("/locale/");
                if (name.startsWith(prefix) && name.endsWith(catalogueName))
                    name = it.key() + QLatin1Char(':') + name.mid(prefix.size()).chopped(catalogueName.size());
            }
            found.append(name);
        }
        return found;
    };
    QCOMPARE(loadedBy(QStringLiteral("start")), loaded);
    // The language has not changed between the two states, so the event must add nothing.
    QCOMPARE(loadedBy(QStringLiteral("afterLanguageChange")), loaded);
    // The watcher is there even when nothing loaded, and only one.
    QCOMPARE(report.value(QStringLiteral("start")).toObject().value(QStringLiteral("watchers")).toInt(), 1);
    QCOMPARE(report.value(QStringLiteral("afterLanguageChange")).toObject().value(QStringLiteral("watchers")).toInt(), 1);
    // Makes sure the probe ran with the copied library; otherwise the rows about the installation
    // would prove nothing.
    QCOMPARE(report.value(QStringLiteral("library")).toString(), libraryDir + QStringLiteral("/" AMBRIX_CORE_SONAME));
}

void tst_Translations::mendedEnglish_data()
{
    QTest::addColumn<QByteArray>("locale");
    for (const char *locale : {"C", "POSIX", "C.UTF-8", "en_US.UTF-8", "en_GB.UTF-8"})
        QTest::newRow(locale) << QByteArray(locale);
}

// A machine without a language, or in English, reads the English catalogue's
// mended texts rather than the source texts.
void tst_Translations::mendedEnglish()
{
    QFETCH(QByteArray, locale);

    QProcess probe;
    // This includes what initMain set, so the probe still finds the test data through
    // XDG_DATA_DIRS; only the locale changes.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    environment.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
    environment.remove(QStringLiteral("LANGUAGE"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(AMBRIX_TRANSLATION_PROBE), QStringList());
    QVERIFY2(probe.waitForFinished(30000), qPrintable(probe.errorString()));
    QCOMPARE(probe.exitCode(), 0);
    const QJsonObject report = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    // The probe reports the texts with %1 unfilled, and their order counts. The extra parentheses
    // keep the commas of the array from splitting the macro's arguments.
    QCOMPARE(report.value(QStringLiteral("texts")).toArray(),
             (QJsonArray{QStringLiteral("Share basic system information such as the version of %1 and the operating system"),
                         QStringLiteral("You can help us improve %1: share statistics and take part in surveys.")}));
}

void tst_Translations::cataloguesComplete_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << QStringLiteral("en");
    QTest::newRow("de") << QStringLiteral("de");
    QTest::newRow("fr") << QStringLiteral("fr");
}

// Every catalogue holds every text, finished, with the placeholders and the
// markup of the English text, and its compiled form translates all of them.
void tst_Translations::cataloguesComplete()
{
    QFETCH(QString, language);

    const QString sources = QStringLiteral(AMBRIX_TRANSLATIONS_DIR "/ambrixprovider6_%1.ts");
    QString error;
    const Catalogue english = readCatalogue(sources.arg(QStringLiteral("en")), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const Catalogue catalogue = readCatalogue(sources.arg(language), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Two empty catalogues would have equal keys and skip the loop below, so the test would pass
    // without checking anything.
    QVERIFY(!english.isEmpty());
    // The map sorts its keys, so the order within the files does not matter, but a missing or an
    // extra text fails.
    QCOMPARE(catalogue.keys(), english.keys());

    QTranslator compiled;
    QVERIFY(compiled.load(buildLocaleDir + language + catalogueName));

    const QString placeholders = QStringLiteral("%\\d");
    const QString markup = QStringLiteral("<[^>]*>");
    for (auto it = catalogue.cbegin(); it != catalogue.cend(); ++it) {
        const QString &context = it.key().first;
        const QString &source = it.key().second;
        const Message &message = it.value();
        // Names the text in failure messages. It is kept in a variable because the checks below
        // use a pointer into it.
        const QByteArray where = (context + QStringLiteral(": ") + source).toUtf8();
        QVERIFY2(message.type.isEmpty(), where.constData());
        QVERIFY2(!message.translation.isEmpty(), where.constData());
        QStringList wanted = matches(placeholders, source);
        QStringList found = matches(placeholders, message.translation);
        // Sorted, because a translation may put its placeholders in another order: "%1 of %2" may
        // become "%2: %1". The number of times each one occurs still has to agree.
        wanted.sort();
        found.sort();
        QVERIFY2(found == wanted, where.constData());
        // Not sorted: the tags must come in the same order as in the source, or their nesting
        // could break.
        QVERIFY2(matches(markup, message.translation) == matches(markup, source), where.constData());
        // Catches a compiled file that is out of step with its source; a text missing there comes
        // back empty and differs from the translation.
        QCOMPARE(compiled.translate(context.toUtf8().constData(), source.toUtf8().constData()), message.translation);
    }
}

// Constructs the application after initMain. The moc output is included below because the class is
// declared in this source file.
QTEST_MAIN(tst_Translations)

#include "tst_translations.moc"
