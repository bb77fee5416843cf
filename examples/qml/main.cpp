// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// A Qt Quick application whose whole telemetry set-up is written in QML
// (Main.qml). This file only starts a local ambrix-receiver to submit to,
// and can render each page into a PNG.

#include <AmbrixCore/provider.h>

#include "localreceiver.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQuick/QQuickWindow>

#include <cstdio>

namespace {

// One survey for every installation that started at least once.
bool writeSurveys(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(R"([{"uuid": "{5b0e2a7c-6a3f-4b6e-9a51-3c1d2e4f6a70}",)"
               R"( "url": "https://surveys.example.org/qml-example", "target": "startCount.value >= 1"}])");
    return true;
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Shows each page in turn and saves it as <dir>/qml-<page>.png, or
// <dir>/qml-<page>-<style>.png in a Controls style other than Fusion.
bool renderPages(QQuickWindow *window, const QString &dir)
{
    const QString style = qEnvironmentVariable("QT_QUICK_CONTROLS_STYLE").toLower();
    const QString suffix = style == QLatin1String("fusion") ? QString() : QLatin1Char('-') + style;
    const QStringList pages = window->property("pageNames").toStringList();
    for (qsizetype i = 0; i < pages.size(); ++i) {
        window->setProperty("currentPage", int(i));
        wait(600);
        const QString file = QDir(dir).filePath(QStringLiteral("qml-%1%2.png").arg(pages.at(i), suffix));
        if (!window->grabWindow().save(file)) {
            std::fprintf(stderr, "ambrix-qml-example: cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // The look of the pictures in the README, unless the user picks another.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
    QGuiApplication::setOrganizationDomain(QStringLiteral("example.org"));
    QGuiApplication::setApplicationName(QStringLiteral("ambrix-qml-example"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Ambrix QML Example"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.0"));
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Declares a telemetry provider in QML and submits to a local ambrix-receiver."));
    parser.addHelpOption();
    const QCommandLineOption serverOption(QStringLiteral("server"),
        QStringLiteral("Submit to this feedback server instead of a local receiver."), QStringLiteral("URL"));
    const QCommandLineOption receiverOption(QStringLiteral("receiver"),
        QStringLiteral("The ambrix-receiver program to start."), QStringLiteral("PATH"));
    const QCommandLineOption screenshotsOption(QStringLiteral("screenshots"),
        QStringLiteral("Render every page into DIR/qml-<page>.png once the first submission is answered, then quit."),
        QStringLiteral("DIR"));
    const QCommandLineOption manifestOption(QStringLiteral("manifest"),
        QStringLiteral("Print the privacy manifest, the list of everything the application can report, and exit."));
    parser.addOptions({ serverOption, receiverOption, screenshotsOption, manifestOption });
    parser.process(app);

    QTemporaryDir scratch;
    AmbrixTools::LocalReceiver receiver;
    QUrl server = QUrl::fromUserInput(parser.value(serverOption));
    if (!parser.isSet(serverOption) && !parser.isSet(manifestOption)) {
        const QString program = parser.isSet(receiverOption)
            ? parser.value(receiverOption)
            : AmbrixTools::LocalReceiver::findProgram(QStringLiteral(AMBRIX_RECEIVER_BUILD_PATH));
        const QString surveys = scratch.filePath(QStringLiteral("surveys.json"));
        server = scratch.isValid() && writeSurveys(surveys)
                ? receiver.start(program, { QStringLiteral("--db"), scratch.filePath(QStringLiteral("submissions.sqlite")),
                                            QStringLiteral("--surveys"), surveys })
                : QUrl();
        if (!server.isValid()) {
            std::fprintf(stderr, "ambrix-qml-example: cannot start the receiver %s\n", qPrintable(program));
            return 1;
        }
    }

    QQmlApplicationEngine engine;
    // The module of this build; an installed one is found on the QML import path.
    engine.addImportPath(QStringLiteral(AMBRIX_QML_BUILD_IMPORT_DIR));
    engine.setInitialProperties({ { QStringLiteral("feedbackServer"), server } });
    engine.load(QUrl(QStringLiteral("qrc:/AmbrixExample/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());

    if (parser.isSet(manifestOption)) {
        const auto *provider = window->findChild<Ambrix::Provider *>();
        if (!provider)
            return 1;
        std::fputs(QJsonDocument(provider->privacyManifest()).toJson(QJsonDocument::Indented).constData(), stdout);
        return 0;
    }

    if (parser.isSet(screenshotsOption)) {
        // Pictures of a user who chose to share everything and to take every
        // survey, taken before the first submission is due.
        if (auto *provider = window->findChild<Ambrix::Provider *>()) {
            provider->setTelemetryMode(Ambrix::Provider::DetailedUsageStatistics);
            provider->setSurveyInterval(0);
        }
        // Rendered once the submission has been answered and its survey announced.
        QDeadlineTimer deadline(20000);
        while (!window->property("settled").toBool() && !deadline.hasExpired())
            wait(100);
        if (!window->property("settled").toBool()) {
            std::fprintf(stderr, "ambrix-qml-example: no survey was announced\n");
            return 1;
        }
        return renderPages(window, parser.value(screenshotsOption)) ? 0 : 1;
    }
    return app.exec();
}
