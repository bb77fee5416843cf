// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Shows what an application using Ambrix would share at each telemetry mode.

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include <QtCore/QCommandLineParser>
#include <QtCore/QMetaEnum>
#include <QtCore/QTextStream>
#include <QtGui/QGuiApplication>

namespace {

// An application's own source: which document layout the user works in.
class LayoutSource : public Ambrix::AbstractDataSource
{
public:
    LayoutSource()
        : AbstractDataSource(QStringLiteral("layout"), Ambrix::Provider::DetailedUsageStatistics)
    {
    }

    QString name() const override { return QStringLiteral("Document layout"); }
    QString description() const override
    {
        return QStringLiteral("The page layout used for the current document.");
    }
    QVariant data() override
    {
        return QVariantMap{ { QStringLiteral("value"), QStringLiteral("two-column") } };
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Example"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("example.org"));
    QCoreApplication::setApplicationName(QStringLiteral("ambrix-console"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints what Ambrix would share for a product."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("product"),
                                 QStringLiteral("Product identifier (default org.example.console)."));
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    const QString productId = arguments.isEmpty() ? QStringLiteral("org.example.console")
                                                  : arguments.first();

    Ambrix::Provider provider;
    provider.setProductIdentifier(productId);
    provider.addDataSource(new LayoutSource);

    QTextStream out(stdout);
    out << "Product: " << provider.productIdentifier() << "\n\n";
    out << "Data sources:\n" << provider.describeDataSources() << '\n';

    const QMetaEnum modes = QMetaEnum::fromType<Ambrix::Provider::TelemetryMode>();
    for (int i = 0; i < modes.keyCount(); ++i) {
        const auto mode = Ambrix::Provider::TelemetryMode(modes.value(i));
        QByteArray payload;
        QMetaObject::invokeMethod(&provider, "jsonData", Qt::DirectConnection,
                                  Q_RETURN_ARG(QByteArray, payload),
                                  Q_ARG(Ambrix::Provider::TelemetryMode, mode));
        out << "Payload for " << modes.key(i) << ":\n" << payload << '\n';
    }
    return 0;
}
