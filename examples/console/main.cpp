// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Shows what an application using Ambrix would share at each telemetry mode.

#include <AmbrixCore/AbstractDataSource>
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

#include <QtCore/QCommandLineParser>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QMetaEnum>
#include <QtCore/QStringListModel>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>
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

// Stands in for a view whose display mode the user switches.
class DocumentView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int zoomMode READ zoomMode WRITE setZoomMode NOTIFY zoomModeChanged)
public:
    enum ZoomMode { FitPage, FitWidth, Actual };

    int zoomMode() const { return m_zoomMode; }
    void setZoomMode(int mode)
    {
        if (m_zoomMode == mode)
            return;
        m_zoomMode = mode;
        Q_EMIT zoomModeChanged();
    }

Q_SIGNALS:
    void zoomModeChanged();

private:
    int m_zoomMode = FitPage;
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
    const QCommandLineOption useOption(
        QStringLiteral("use"),
        QStringLiteral("Switch the zoom mode and the selected tool for <seconds> before printing."),
        QStringLiteral("seconds"), QStringLiteral("0"));
    parser.addOption(useOption);
    const QCommandLineOption modeOption(
        QStringLiteral("mode"), QStringLiteral("Print only the payload of <mode>, e.g. BasicUsageStatistics."),
        QStringLiteral("mode"));
    parser.addOption(modeOption);
    parser.process(app);

    const QMetaEnum modes = QMetaEnum::fromType<Ambrix::Provider::TelemetryMode>();
    int onlyMode = -1;
    if (parser.isSet(modeOption)) {
        bool known = false;
        onlyMode = modes.keyToValue(parser.value(modeOption).toLatin1().constData(), &known);
        if (!known) {
            QTextStream err(stderr);
            err << "Unknown mode " << parser.value(modeOption) << "; one of:";
            for (int i = 0; i < modes.keyCount(); ++i)
                err << ' ' << modes.key(i);
            err << '\n';
            return 2;
        }
    }

    const QStringList arguments = parser.positionalArguments();
    const QString productId = arguments.isEmpty() ? QStringLiteral("org.example.console")
                                                  : arguments.first();

    // What the ratio sources watch; they outlive the provider that owns the sources.
    DocumentView view;
    QStringListModel tools({ QStringLiteral("Pen"), QStringLiteral("Eraser"), QStringLiteral("Text") });
    QItemSelectionModel toolSelection(&tools);
    toolSelection.select(tools.index(0), QItemSelectionModel::ClearAndSelect);

    Ambrix::Provider provider;
    provider.setProductIdentifier(productId);
    provider.addDataSource(new Ambrix::ApplicationVersionSource);
    provider.addDataSource(new Ambrix::CompilerInfoSource);
    provider.addDataSource(new Ambrix::CpuInfoSource);
    provider.addDataSource(new Ambrix::LocaleInfoSource);
    provider.addDataSource(new Ambrix::PlatformInfoSource);
    provider.addDataSource(new Ambrix::QPAInfoSource);
    provider.addDataSource(new Ambrix::QtVersionSource);
    provider.addDataSource(new Ambrix::ScreenInfoSource);
    provider.addDataSource(new Ambrix::OpenGLInfoSource);
    provider.addDataSource(new Ambrix::StartCountSource);
    provider.addDataSource(new Ambrix::UsageTimeSource);

    auto *zoomSource = new Ambrix::PropertyRatioSource(&view, "zoomMode", QStringLiteral("zoomMode"));
    zoomSource->setName(QStringLiteral("Zoom mode"));
    zoomSource->setDescription(QStringLiteral("How long each zoom mode is used."));
    zoomSource->addValueMapping(DocumentView::FitPage, QStringLiteral("fitPage"));
    zoomSource->addValueMapping(DocumentView::FitWidth, QStringLiteral("fitWidth"));
    zoomSource->addValueMapping(DocumentView::Actual, QStringLiteral("actual"));
    provider.addDataSource(zoomSource);

    auto *toolSource = new Ambrix::SelectionRatioSource(&toolSelection, QStringLiteral("tool"));
    toolSource->setDescription(QStringLiteral("How long each drawing tool is selected."));
    provider.addDataSource(toolSource);

    provider.addDataSource(new LayoutSource);

    const int useSeconds = parser.value(useOption).toInt();
    if (useSeconds > 0) {
        // A user who changes the zoom mode and the tool every now and then.
        QTimer change;
        int step = 0;
        QObject::connect(&change, &QTimer::timeout, [&] {
            ++step;
            view.setZoomMode(step % 3);
            toolSelection.select(tools.index(step % 2), QItemSelectionModel::ClearAndSelect);
        });
        change.start(1300);
        QTimer::singleShot(useSeconds * 1000, &app, &QCoreApplication::quit);
        app.exec();
    }

    QTextStream out(stdout);
    out << "Product: " << provider.productIdentifier() << "\n\n";
    out << "Data sources:\n" << provider.describeDataSources() << '\n';

    for (int i = 0; i < modes.keyCount(); ++i) {
        if (onlyMode >= 0 && modes.value(i) != onlyMode)
            continue;
        const auto mode = Ambrix::Provider::TelemetryMode(modes.value(i));
        QByteArray payload;
        QMetaObject::invokeMethod(&provider, "jsonData", Qt::DirectConnection,
                                  Q_RETURN_ARG(QByteArray, payload),
                                  Q_ARG(Ambrix::Provider::TelemetryMode, mode));
        out << "Payload for " << modes.key(i) << ":\n" << payload << '\n';
    }
    return 0;
}

#include "main.moc"
