#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include <QtCore/QCoreApplication>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

// A source of the application's own: whether the user works in a light or a dark theme.
class ThemeSource : public Ambrix::AbstractDataSource
{
public:
    ThemeSource() : AbstractDataSource(QStringLiteral("theme"), Ambrix::Provider::DetailedUsageStatistics) {}
    QString name() const override { return QCoreApplication::translate("ThemeSource", "Theme"); }
    QString description() const override
    {
        return QCoreApplication::translate("ThemeSource", "Whether you use a light or a dark colour theme.");
    }
    QVariant data() override
    {
        const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
        return QVariantMap{{QStringLiteral("value"), dark ? QStringLiteral("dark") : QStringLiteral("light")}};
    }
};

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv); // QApplication in a Qt Widgets application
    QCoreApplication::setOrganizationDomain(QStringLiteral("example.org"));
    QCoreApplication::setApplicationName(QStringLiteral("editor"));

    auto *provider = new Ambrix::Provider(&app);
    provider->setProductIdentifier(QStringLiteral("org.example.editor"));
    provider->setFeedbackServer(QUrl(QStringLiteral("https://feedback.example.org/")));
    provider->setSubmissionInterval(7); // days
    provider->setApplicationStartsUntilEncouragement(5);
    provider->addDataSource(new ThemeSource); // the provider owns its sources
    // Set everything before returning to the event loop: a due submission starts there.
    return app.exec();
}
