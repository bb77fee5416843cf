// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// A small widget application with Ambrix's ready-made screens: the settings
// dialog and the record of what was sent from its menu, the popup inviting
// the user to take part, every built-in source plus the widget style. It
// submits to an ambrix-receiver it starts on loopback, or to --server.

#include <AmbrixCore/ApplicationVersionSource>
#include <AmbrixCore/CompilerInfoSource>
#include <AmbrixCore/CpuInfoSource>
#include <AmbrixCore/LocaleInfoSource>
#include <AmbrixCore/OpenGLInfoSource>
#include <AmbrixCore/PlatformInfoSource>
#include <AmbrixCore/PropertyRatioSource>
#include <AmbrixCore/Provider>
#include <AmbrixCore/QPAInfoSource>
#include <AmbrixCore/QtVersionSource>
#include <AmbrixCore/ScreenInfoSource>
#include <AmbrixCore/SelectionRatioSource>
#include <AmbrixCore/StartCountSource>
#include <AmbrixCore/UsageTimeSource>
#include <AmbrixWidgets/AuditLogBrowserDialog>
#include <AmbrixWidgets/FeedbackConfigDialog>
#include <AmbrixWidgets/NotificationPopup>
#include <AmbrixWidgets/StyleInfoSource>

#include "localreceiver.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStatusBar>

namespace {

// A survey the local receiver announces with every answer.
bool writeSurveys(const QString &fileName)
{
    // The file is closed, and its buffer written out, when this object is destroyed on return. The
    // receiver, started afterwards, therefore finds the complete text.
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // An array with a single survey. The line breaks inside the raw string are part of the text,
    // but between members they are plain JSON white space.
    file.write(R"([{"uuid": "{6b2d4c0e-5f43-4f0a-9a53-0d3f2c8e1a77}",
                   "url": "https://surveys.example.org/sketcher",
                   "target": "startCount.value >= 1"}])");
    return true;
}

} // namespace

// Starts or checks the server first, then builds the window, the provider that watches it and the
// menu. It returns 2 for an unusable --server value and 1 when the survey file or the receiver
// cannot be set up.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Example"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("example.org"));
    QCoreApplication::setApplicationName(QStringLiteral("ambrix-widgets"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sketcher"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A sketching application's window with Ambrix's settings dialog, audit log browser and invitations.\n"
        "It submits to an ambrix-receiver started on a free loopback port, which also announces a survey."));
    parser.addHelpOption();
    const QCommandLineOption serverOption(
        QStringLiteral("server"), QStringLiteral("Submit to this feedback server instead of a local receiver."),
        QStringLiteral("URL"));
    const QCommandLineOption receiverOption(
        QStringLiteral("receiver"), QStringLiteral("The ambrix-receiver program to start."), QStringLiteral("PATH"));
    const QCommandLineOption manifestOption(
        QStringLiteral("manifest"),
        QStringLiteral("Print the privacy manifest, the list of everything the application can report, and exit."));
    parser.addOptions({ serverOption, receiverOption, manifestOption });
    // --help and unknown options end the program inside this call.
    parser.process(app);

    // The receiver's database and survey file live here. Declared before the receiver, the
    // directory is destroyed after it, so the files stay in place for as long as the receiver
    // object exists.
    QTemporaryDir scratch;
    AmbrixTools::LocalReceiver receiver;
    // Stays empty with --manifest alone, which needs no server.
    QUrl server;
    if (parser.isSet(serverOption)) {
        server = QUrl(parser.value(serverOption), QUrl::StrictMode);
        // The scheme is checked as well, because "localhost:8080" is a valid URL whose scheme is
        // "localhost".
        if (!server.isValid() || (server.scheme() != QLatin1String("http") && server.scheme() != QLatin1String("https"))) {
            qCritical("ambrix-widgets: --server takes an http or https URL");
            return 2;
        }
    } else if (!parser.isSet(manifestOption)) {
        const QString program = parser.isSet(receiverOption)
            ? parser.value(receiverOption)
            : AmbrixTools::LocalReceiver::findProgram(QStringLiteral(AMBRIX_RECEIVER_BUILD_PATH));
        const QString surveys = scratch.filePath(QStringLiteral("surveys.json"));
        // Has to come before the start, which passes this file to the receiver. It also catches a
        // scratch directory that could not be created, since no file can be opened in it.
        if (!writeSurveys(surveys)) {
            qCritical("ambrix-widgets: cannot write the receiver's survey file");
            return 1;
        }
        server = receiver.start(program, { QStringLiteral("--db"), scratch.filePath(QStringLiteral("submissions.sqlite")),
                                           QStringLiteral("--surveys"), surveys });
        // An empty URL is how start() reports failure; the reason is then read from errorString().
        if (server.isEmpty()) {
            qCritical("ambrix-widgets: cannot start %s: %s", qPrintable(program), qPrintable(receiver.errorString()));
            return 1;
        }
    }

    // The window: a tool list and a view mode, whose use the ratio sources follow.
    QMainWindow window;
    window.resize(720, 480);
    // Created without a parent: setCentralWidget() hands it to the window, and the form layout
    // makes the widgets in its rows children of it. Nothing here has to be deleted by hand.
    auto *central = new QWidget;
    auto *form = new QFormLayout(central);
    auto *tools = new QListWidget;
    tools->addItems({ QStringLiteral("Pen"), QStringLiteral("Brush"), QStringLiteral("Eraser"), QStringLiteral("Text") });
    // Selects Pen before the tool source is created, so a tool is in use from the start.
    tools->setCurrentRow(0);
    auto *viewMode = new QComboBox;
    // The first item added to an empty combo box becomes current, so the index starts at 0. The
    // order of these items defines the indexes that are mapped to names further down; change both
    // together.
    viewMode->addItems({ QStringLiteral("Fit page"), QStringLiteral("Fit width"), QStringLiteral("Actual size") });
    // addRow() makes the label the buddy of its field, so the letter after & moves the focus to
    // the list.
    form->addRow(QStringLiteral("&Tool:"), tools);
    form->addRow(QStringLiteral("&View:"), viewMode);
    auto *hint = new QLabel(QStringLiteral("Choose what you share under Help \u2192 Feedback Settings. The invitation "
                                           "appears in the bottom corner a few seconds after the start."));
    hint->setWordWrap(true);
    form->addRow(hint);
    window.setCentralWidget(central);

    // Owned by the application object, which outlives the window. The popup and the menu actions
    // therefore never refer to a provider that is already gone.
    auto *provider = new Ambrix::Provider(&app);
    provider->setProductIdentifier(QStringLiteral("org.example.sketcher"));
    // False only when --manifest left the URL empty.
    if (server.isValid())
        provider->setFeedbackServer(server);
    // The values are small so that one session shows everything: submissions are due after one
    // day, and a single start is enough for the invitation, which follows after the delay of 5
    // that the hint calls a few seconds.
    provider->setSubmissionInterval(1);
    provider->setApplicationStartsUntilEncouragement(1);
    provider->setEncouragementDelay(5);
    provider->addDataSource(new Ambrix::ApplicationVersionSource);
    provider->addDataSource(new Ambrix::CompilerInfoSource);
    provider->addDataSource(new Ambrix::CpuInfoSource);
    provider->addDataSource(new Ambrix::LocaleInfoSource);
    provider->addDataSource(new Ambrix::PlatformInfoSource);
    provider->addDataSource(new Ambrix::QPAInfoSource);
    provider->addDataSource(new Ambrix::QtVersionSource);
    provider->addDataSource(new Ambrix::ScreenInfoSource);
    provider->addDataSource(new Ambrix::OpenGLInfoSource);
    provider->addDataSource(new Ambrix::StartCountSource);
    provider->addDataSource(new Ambrix::UsageTimeSource);
    // Watches the combo box through its currentIndex property, named by a string the compiler does
    // not check. Index 1, for example, is reported as "fitWidth".
    auto *viewSource = new Ambrix::PropertyRatioSource(viewMode, "currentIndex", QStringLiteral("viewMode"));
    viewSource->setDescription(QStringLiteral("How long each view mode is used."));
    viewSource->addValueMapping(0, QStringLiteral("fitPage"));
    viewSource->addValueMapping(1, QStringLiteral("fitWidth"));
    viewSource->addValueMapping(2, QStringLiteral("actualSize"));
    provider->addDataSource(viewSource);
    // The source watches the model the list uses now. If the list were given another selection
    // model later, this one would no longer follow the user's choice.
    auto *toolSource = new Ambrix::SelectionRatioSource(tools->selectionModel(), QStringLiteral("tool"));
    toolSource->setDescription(QStringLiteral("How long each tool is selected."));
    provider->addDataSource(toolSource);
    provider->addDataSource(new Ambrix::StyleInfoSource);

    // All sources have been added by now, so the list is complete. The window is not shown and no
    // event loop runs, so nothing is submitted.
    if (parser.isSet(manifestOption)) {
        QTextStream(stdout) << QJsonDocument(provider->privacyManifest()).toJson(QJsonDocument::Indented);
        return 0;
    }

    auto *popup = new Ambrix::NotificationPopup(&window);
    popup->setFeedbackProvider(provider);

    QMenu *help = window.menuBar()->addMenu(QStringLiteral("&Help"));
    // The lambdas capture local variables of main() by reference. That holds because they can only
    // run inside app.exec() below, while those variables still exist. Each click builds a new
    // dialog, and exec() keeps it alive until it is closed.
    help->addAction(QStringLiteral("&Feedback Settings\u2026"), &window, [&] {
        Ambrix::FeedbackConfigDialog dialog(&window);
        dialog.setFeedbackProvider(provider);
        dialog.exec();
    });
    help->addAction(QStringLiteral("&Submitted Data\u2026"), &window, [&] {
        // Reads the audit log by itself, and says so when nothing was sent yet.
        Ambrix::AuditLogBrowserDialog dialog(&window);
        dialog.exec();
    });
    // Connected straight to submit(), so a click does not wait for the submission interval.
    help->addAction(QStringLiteral("Submit &Now"), provider, &Ambrix::Provider::submit);
    help->addSeparator();
    help->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, &app, &QCoreApplication::quit);
    window.statusBar()->showMessage(QStringLiteral("Submitting to %1").arg(server.toString()));

    window.show();
    // The receiver and its scratch directory are locals, so they stay available while this loop
    // runs. Afterwards the window is destroyed first, then the receiver, then the directory, and
    // the application object with the provider last.
    return app.exec();
}
