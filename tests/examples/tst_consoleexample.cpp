// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "testenvironment.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace {

// Every file below dir, relative to it.
QStringList filesBelow(const QString &dir)
{
    // A missing directory gives an empty list. Hidden files are listed as well, so a stray dot
    // file also fails a comparison with the empty list, and sorting makes the result independent
    // of the order in which the file system returns entries.
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(dir).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

// The console example submits once to a receiver it starts on loopback.
class tst_ConsoleExample : public QObject
{
    Q_OBJECT

public:
    // QtTest calls initMain() before it creates the application object, so the isolation is
    // already in place when that object starts up.
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void locations_data();
    void locations();
};

void tst_ConsoleExample::locations_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("scratch by default") << false;
    QTest::newRow("real locations with --keep") << true;
}

// By default the run leaves the user's configuration and data untouched and
// removes its scratch directory; --keep writes the settings and the audit
// record where they really belong.
void tst_ConsoleExample::locations()
{
    QFETCH(bool, keep);

    // Persistent files and scratch files get separate trees, so that a file in the wrong one can
    // be told apart.
    QTemporaryDir home;
    QTemporaryDir temp;
    QVERIFY(home.isValid() && temp.isValid());
    const QString config = home.filePath(QStringLiteral("config"));
    const QString data = home.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(config) && QDir().mkpath(data));

    QProcess console;
    // Starting from the system environment keeps what the child needs to run, such as its library
    // search path; only the locations are replaced, and only for the child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    // On Unix QDir::tempPath() follows TMPDIR, which puts the scratch directory below temp, as the
    // prefix check further down expects.
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    console.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("--mode"), QStringLiteral("BasicUsageStatistics")};
    if (keep)
        arguments.append(QStringLiteral("--keep"));
    console.start(QStringLiteral(AMBRIX_CONSOLE_PATH), arguments);
    // This also returns false when the program could not be started, and errorString() then tells
    // why. The limit is one minute.
    QVERIFY2(console.waitForFinished(60000), qPrintable(console.errorString()));
    // Reading drains the channel, so the text is kept for the checks that follow.
    const QString output = QString::fromUtf8(console.readAllStandardOutput());
    QVERIFY2(console.exitStatus() == QProcess::NormalExit && console.exitCode() == 0,
             qPrintable(QString::fromUtf8(console.readAllStandardError())));
    QVERIFY(output.contains(QStringLiteral("Submitted.")));

    // The group takes the path up to the comma: "scratch directory /tmp/x, removed at exit; ..."
    // gives "/tmp/x". A path with a space in it would not match.
    const QRegularExpression announcement(QStringLiteral("scratch directory (\\S+), removed at exit; --keep uses the real locations"));
    const QRegularExpressionMatch match = announcement.match(output);
    // The announcement must be there without --keep and absent with it.
    QCOMPARE(match.hasMatch(), !keep);

    const QStringList configured = filesBelow(config);
    const QStringList audit = filesBelow(data);
    if (keep) {
        QVERIFY2(configured.contains(QStringLiteral("Example/Ambrix.org.example.console.conf")),
                 qPrintable(configured.join(QLatin1Char(' '))));
        // QCOMPARE leaves the function on a mismatch, so first() below is not reached with an
        // empty list.
        QCOMPARE(audit.size(), 1);
        QVERIFY(audit.first().startsWith(QStringLiteral("Example/ambrix-console/ambrix/audit/")));
    } else {
        QCOMPARE(configured, QStringList());
        QCOMPARE(audit, QStringList());
        QVERIFY(match.captured(1).startsWith(temp.path()));
        // The process has ended by now, so its cleanup at exit must already have happened.
        QVERIFY(!QFileInfo::exists(match.captured(1)));
    }
    // The audit record the example printed is the one it wrote.
    QVERIFY(output.contains(QStringLiteral("Audit file ") + (keep ? data : match.captured(1))));
}

QTEST_GUILESS_MAIN(tst_ConsoleExample)
#include "tst_consoleexample.moc"
