#include <AmbrixCore/Provider>
#include <AmbrixWidgets/AuditLogBrowserDialog>
#include <AmbrixWidgets/FeedbackConfigDialog>
#include <AmbrixWidgets/NotificationPopup>
#include <AmbrixWidgets/StyleInfoSource>

#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sketcher"));

    auto *provider = new Ambrix::Provider(&app);
    provider->setProductIdentifier(QStringLiteral("org.example.sketcher"));
    provider->setFeedbackServer(QUrl(QStringLiteral("https://feedback.example.org/")));
    provider->setSubmissionInterval(7); // days; without it nothing is sent unless submit() is called
    provider->setApplicationStartsUntilEncouragement(5);
    provider->addDataSource(new Ambrix::StyleInfoSource); // widget style, dark or light colours

    QMainWindow window;
    // Slides into the window's bottom corner when the provider encourages the
    // user or offers a survey; opens the settings dialog or the survey.
    auto *popup = new Ambrix::NotificationPopup(&window); // needs the window as parent
    popup->setFeedbackProvider(provider);

    QMenu *help = window.menuBar()->addMenu(QObject::tr("&Help"));
    help->addAction(QObject::tr("&Feedback Settings…"), &window, [&] {
        Ambrix::FeedbackConfigDialog dialog(&window);
        dialog.setFeedbackProvider(provider);
        dialog.exec(); // both buttons store the choice; Escape stores nothing
    });
    help->addAction(QObject::tr("What Was &Sent…"), &window, [&] {
        Ambrix::AuditLogBrowserDialog dialog(&window); // reads the audit log itself
        dialog.exec();
    });
    window.show();
    return app.exec();
}
