// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Renders every screen of AmbrixWidgets in its typical states, with the Fusion
// style in a light and a dark palette, into PNG files:
//   ambrix-screenshots OUTPUT_DIRECTORY
// Run it on a real X server (xvfb-run with the xcb platform) so that fonts
// and the style look as a user sees them. It works in a scratch home and
// submits once to an ambrix-receiver it starts on loopback, so the audit log
// browser shows a real record and the popup a survey the server announced.

#include <AmbrixCore/ApplicationVersionSource>
#include <AmbrixCore/AuditLogUiController>
#include <AmbrixCore/CompilerInfoSource>
#include <AmbrixCore/CpuInfoSource>
#include <AmbrixCore/LocaleInfoSource>
#include <AmbrixCore/OpenGLInfoSource>
#include <AmbrixCore/PlatformInfoSource>
#include <AmbrixCore/Provider>
#include <AmbrixCore/QPAInfoSource>
#include <AmbrixCore/QtVersionSource>
#include <AmbrixCore/ScreenInfoSource>
#include <AmbrixCore/StartCountSource>
#include <AmbrixCore/SurveyInfo>
#include <AmbrixCore/UsageTimeSource>
#include <AmbrixWidgets/FeedbackConfigDialog>
#include <AmbrixWidgets/NotificationPopup>
#include <AmbrixWidgets/StyleInfoSource>

#include <AmbrixWidgets/AuditLogBrowserDialog>
#include "localreceiver.h"
#include "widgetpalettes.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QTextEdit>

#include <functional>

namespace {

// Waits for \a done with the event loop running, at most \a milliseconds.
bool waitFor(const std::function<bool()> &done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(20);
    return done();
}

class Shooter
{
public:
    explicit Shooter(const QString &directory) : m_directory(directory) {}

    bool save(QWidget *widget, const QString &name)
    {
        // Let layouts, word wrapping and the popup's slide settle.
        QTest::qWait(250);
        const QString file = m_directory.filePath(name + QStringLiteral(".png"));
        if (!widget->grab().save(file)) {
            QTextStream(stderr) << "cannot write " << file << '\n';
            return false;
        }
        QTextStream(stdout) << file << '\n';
        return true;
    }

private:
    QDir m_directory;
};

} // namespace

int main(int argc, char *argv[])
{
    // A scratch home: the tool must not touch the user's settings or audit log.
    QTemporaryDir home;
    for (const char *variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
        qputenv(variable, QFile::encodeName(home.path()));
    // English texts, and a locale that reads as one in the pictures.
    qputenv("LC_ALL", "en_US.UTF-8");
    qunsetenv("LANGUAGE");

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Example"));
    QCoreApplication::setApplicationName(QStringLiteral("sketcher"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sketcher"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: ambrix-screenshots OUTPUT_DIRECTORY\n";
        return 2;
    }
    QDir().mkpath(arguments.at(1));
    Shooter shooter(arguments.at(1));

    const QString surveys = home.filePath(QStringLiteral("surveys.json"));
    QFile surveyFile(surveys);
    if (!surveyFile.open(QIODevice::WriteOnly))
        return 1;
    surveyFile.write(R"([{"uuid": "{0f5e2a9c-3b1d-4c6e-8f7a-2d4b6c8e0a13}",
                          "url": "https://surveys.example.org/sketcher"}])");
    surveyFile.close();
    AmbrixTools::LocalReceiver receiver;
    const QUrl server = receiver.start(QStringLiteral(AMBRIX_RECEIVER_BUILD_PATH),
                                       { QStringLiteral("--db"), home.filePath(QStringLiteral("submissions.sqlite")),
                                         QStringLiteral("--surveys"), surveys });
    if (server.isEmpty()) {
        QTextStream(stderr) << "cannot start the receiver: " << receiver.errorString() << '\n';
        return 1;
    }

    Ambrix::Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.sketcher"));
    provider.addDataSource(new Ambrix::ApplicationVersionSource);
    provider.addDataSource(new Ambrix::CompilerInfoSource);
    provider.addDataSource(new Ambrix::PlatformInfoSource);
    provider.addDataSource(new Ambrix::QPAInfoSource);
    provider.addDataSource(new Ambrix::QtVersionSource);
    provider.addDataSource(new Ambrix::StartCountSource);
    provider.addDataSource(new Ambrix::UsageTimeSource);
    provider.addDataSource(new Ambrix::CpuInfoSource);
    provider.addDataSource(new Ambrix::ScreenInfoSource);
    provider.addDataSource(new Ambrix::OpenGLInfoSource);
    provider.addDataSource(new Ambrix::LocaleInfoSource);
    provider.addDataSource(new Ambrix::StyleInfoSource);

    // One real submission: the audit record, and the survey the server announces.
    Ambrix::SurveyInfo announced;
    QObject::connect(&provider, &Ambrix::Provider::surveyAvailable, &app,
                     [&announced](const Ambrix::SurveyInfo &survey) { announced = survey; });
    provider.setTelemetryMode(Ambrix::Provider::BasicUsageStatistics);
    provider.setSurveyInterval(0);
    provider.setFeedbackServer(server);
    provider.submit();
    if (!waitFor([&] { return announced.isValid() && Ambrix::AuditLogUiController().hasLogEntries(); }, 20000)) {
        QTextStream(stderr) << "the submission to the receiver did not succeed\n";
        return 1;
    }
    provider.setTelemetryMode(Ambrix::Provider::NoTelemetry);
    provider.setSurveyInterval(-1);

    // The light and the dark palette the tests measure the screens in.
    const QList<std::pair<QString, QPalette>> palettes = AmbrixTest::widgetPalettes().mid(0, 2);
    bool ok = true;
    for (const auto &[paletteName, palette] : palettes) {
        QApplication::setPalette(palette);

        Ambrix::FeedbackConfigDialog dialog;
        dialog.setFeedbackProvider(&provider);
        dialog.show();
        auto *slider = dialog.findChild<QSlider *>(QStringLiteral("telemetrySlider"));
        auto *surveySlider = dialog.findChild<QSlider *>(QStringLiteral("surveySlider"));
        auto *raw = dialog.findChild<QPushButton *>(QStringLiteral("rawTelemetryButton"));
        for (int position = 0; position <= slider->maximum(); ++position) {
            slider->setValue(position);
            // The survey slider walks along, so both show their colours.
            surveySlider->setValue(position * surveySlider->maximum() / slider->maximum());
            raw->setChecked(false);
            const QString name = QStringLiteral("configdialog-%1-%2").arg(paletteName).arg(position);
            ok &= shooter.save(&dialog, name);
            if (position > 0) {
                raw->setChecked(true);
                ok &= shooter.save(&dialog, name + QStringLiteral("-raw"));
            }
        }
        raw->setChecked(false);
        dialog.hide();

        // A sample window the popup slides into.
        QMainWindow window;
        window.resize(720, 440);
        window.menuBar()->addMenu(QStringLiteral("&File"));
        window.menuBar()->addMenu(QStringLiteral("&Edit"));
        window.menuBar()->addMenu(QStringLiteral("&Help"));
        auto *canvas = new QTextEdit;
        canvas->setPlainText(QStringLiteral("A drawing in progress."));
        window.setCentralWidget(canvas);
        window.statusBar()->showMessage(QStringLiteral("Ready"));
        auto *popup = new Ambrix::NotificationPopup(&window);
        popup->setFeedbackProvider(&provider);
        window.show();
        QTest::qWait(100);

        Q_EMIT provider.showEncouragementMessage();
        ok &= shooter.save(&window, QStringLiteral("popup-%1-encouragement").arg(paletteName));
        popup->hide();
        Q_EMIT provider.surveyAvailable(announced);
        ok &= shooter.save(&window, QStringLiteral("popup-%1-survey").arg(paletteName));
        window.hide();

        Ambrix::AuditLogUiController controller;
        Ambrix::AuditLogBrowserDialog browser(nullptr);
        browser.setLogController(&controller);
        browser.show();
        ok &= shooter.save(&browser, QStringLiteral("auditlog-%1").arg(paletteName));

        // The question "Delete Log" asks, answered with its default: keep.
        const QString questionName = QStringLiteral("auditlog-%1-delete").arg(paletteName);
        QTimer::singleShot(0, &app, [&] {
            if (QWidget *question = QApplication::activeModalWidget()) {
                ok &= shooter.save(question, questionName);
                question->close();
            }
        });
        browser.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Discard)->click();
    }
    return ok ? 0 : 1;
}
