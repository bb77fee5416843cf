// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Shows what an application using Ambrix would share at each telemetry mode,
// then submits once: to a local ambrix-receiver it starts, or to --server.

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
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaEnum>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringListModel>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>

#include <cstring>
#include <optional>

namespace {

// An application's own source: which document layout the user works in.
class LayoutSource : public Ambrix::AbstractDataSource
{
public:
    LayoutSource()
        : AbstractDataSource(QStringLiteral("layout"), Ambrix::Provider::DetailedUsageStatistics)
    {
        // The default member initializer of valueField runs after the base constructor and before
        // this body, so the key exists by now. It could not be passed to the AbstractDataSource
        // constructor above, which runs first.
        setFields({ valueField });
    }

    QString name() const override { return QStringLiteral("Document layout"); }
    QString description() const override
    {
        return QStringLiteral("The page layout used for the current document.");
    }
    // The key is the same member that was given to setFields(), so the declared and the reported
    // field cannot drift apart.
    QVariant data() override { return QVariantMap{ { valueField, QStringLiteral("two-column") } }; }

private:
    const QString valueField = QStringLiteral("value");
};

// Stands in for a view whose display mode the user switches.
class DocumentView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int zoomMode READ zoomMode WRITE setZoomMode NOTIFY zoomModeChanged)
public:
    // The values are 0, 1 and 2 in this order. The timer in main() computes a mode as step % 3, so
    // a new mode has to be counted there and needs a value mapping of its own.
    enum ZoomMode { FitPage, FitWidth, Actual };

    int zoomMode() const { return m_zoomMode; }
    void setZoomMode(int mode)
    {
        // Setting the current mode again emits nothing, so a listener of zoomModeChanged() can
        // rely on a real change. The value is stored without a range check, as the property is a
        // plain int.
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

// Finds the receiver without being told where it is: the build path first, then two places
// relative to this program, then PATH. Needs the application object, because applicationDirPath()
// depends on it.
QString defaultReceiver()
{
    const QString besideUs = QCoreApplication::applicationDirPath() + QStringLiteral("/ambrix-receiver");
    const QStringList candidates = {
        QStringLiteral(AMBRIX_RECEIVER_BUILD_PATH),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../../tools/receiver/ambrix-receiver"),
        besideUs,
    };
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    const QString inPath = QStandardPaths::findExecutable(QStringLiteral("ambrix-receiver"));
    // When nothing was found, the path beside this program is returned although no executable is
    // there. Starting it fails, and the error message in main() then names a concrete file.
    return inPath.isEmpty() ? besideUs : inPath;
}

// Starts the receiver on a free loopback port; returns the port, or 0.
quint16 startReceiver(QProcess &receiver, const QString &program, const QString &database)
{
    // Only the receiver's error output is passed through to ours. Its standard output stays
    // readable here, since the port number is read from it.
    receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    receiver.start(program, { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), database });
    if (!receiver.waitForStarted(10000))
        return 0;
    // One deadline covers the whole wait. waitForReadyRead() can return with half a line, so the
    // loop goes on until a full line is there, the receiver has exited or the 10 seconds are used
    // up; output that trickles in does not extend the time.
    QDeadlineTimer deadline(10000);
    while (!receiver.canReadLine() && receiver.state() == QProcess::Running && !deadline.hasExpired())
        receiver.waitForReadyRead(int(deadline.remainingTime()));
    bool ok = false;
    // If the receiver exited or stayed silent, the text does not parse, ok is false and the result
    // is 0. The range is checked before the cast because quint16 would wrap: 70000 would turn into
    // port 4464.
    const uint port = receiver.readLine().trimmed().toUInt(&ok);
    return ok && port > 0 && port < 65536 ? quint16(port) : 0;
}

// Asks the receiver to end and kills it if it is still there after 5 seconds. It may be called for
// a process that never started, which main() does after a failed start.
void stopReceiver(QProcess &receiver)
{
    if (receiver.state() == QProcess::NotRunning)
        return;
    receiver.terminate();
    if (!receiver.waitForFinished(5000)) {
        receiver.kill();
        receiver.waitForFinished(5000);
    }
}

// Unless --keep is given, the settings and the audit log go to a scratch
// directory: a demonstration must not change the user's real choices. Qt
// reads these locations once, so they are set before the application exists.
std::optional<QTemporaryDir> useScratchLocations(int argc, char *argv[])
{
    // The raw arguments are searched because the command line parser runs only once the
    // application object exists, which is too late for the variables set below. An empty result
    // means either --keep or a failure; main() tells the two apart.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0)
            return std::nullopt;
    }
    // The directory is built inside the optional. QTemporaryDir replaces the XXXXXX with random
    // characters, so runs at the same time do not share one, and deletes the directory when the
    // object is destroyed.
    std::optional<QTemporaryDir> scratch(std::in_place, QDir::tempPath() + QStringLiteral("/ambrix-console-XXXXXX"));
    if (!scratch->isValid())
        return std::nullopt;
    // On Linux, QSettings follows the first variable and the data locations of QStandardPaths
    // follow the second, so both end up below the scratch directory.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch->filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch->filePath(QStringLiteral("data"))));
    return scratch;
}

} // namespace

// Sets up the provider and its sources, prints the payloads, submits once and shows what was
// recorded on both sides. It returns 2 for an unusable --mode or --server value and 1 when the
// scratch directory, the receiver or the submission fails.
int main(int argc, char *argv[])
{
    // Declared first, so it is destroyed last: the directory is removed after the provider and the
    // application object are gone.
    const std::optional<QTemporaryDir> scratch = useScratchLocations(argc, argv);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Example"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("example.org"));
    QCoreApplication::setApplicationName(QStringLiteral("ambrix-console"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints what Ambrix would share for a product, then submits it once, by default to an\n"
        "ambrix-receiver started on a free loopback port."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("product"),
                                 QStringLiteral("Product identifier (default org.example.console)."));
    const QCommandLineOption useOption(
        QStringLiteral("use"),
        QStringLiteral("Switch the zoom mode and the selected tool for <seconds> before printing."),
        QStringLiteral("seconds"), QStringLiteral("0"));
    parser.addOption(useOption);
    const QCommandLineOption modeOption(
        QStringLiteral("mode"),
        QStringLiteral("Print only the payload of <mode>, e.g. BasicUsageStatistics, and submit in it "
                       "(default: print all, submit in DetailedUsageStatistics)."),
        QStringLiteral("mode"));
    parser.addOption(modeOption);
    const QCommandLineOption serverOption(
        QStringLiteral("server"), QStringLiteral("Submit to this feedback server instead of a local receiver."),
        QStringLiteral("URL"));
    parser.addOption(serverOption);
    const QCommandLineOption receiverOption(
        QStringLiteral("receiver"), QStringLiteral("The ambrix-receiver program to start."), QStringLiteral("PATH"));
    parser.addOption(receiverOption);
    const QCommandLineOption keepOption(
        QStringLiteral("keep"),
        QStringLiteral("Use the real settings and data locations instead of a scratch directory."));
    parser.addOption(keepOption);
    const QCommandLineOption manifestOption(
        QStringLiteral("manifest"),
        QStringLiteral("Print the privacy manifest, the list of everything the product can report, and exit."));
    parser.addOption(manifestOption);
    // process() ends the program by itself for --help and for unknown options, so the code below
    // sees only options that were declared above.
    parser.process(app);

    // Without --keep, an empty optional can only mean that the directory could not be created.
    // Going on would write to the user's real locations, so the run stops here.
    if (!parser.isSet(keepOption) && !scratch) {
        QTextStream(stderr) << "ambrix-console: cannot create a scratch directory (use --keep for the real locations)"
                            << Qt::endl;
        return 1;
    }

    const QMetaEnum modes = QMetaEnum::fromType<Ambrix::Provider::TelemetryMode>();
    // -1 stands for "no mode chosen": all payloads are printed and the submission uses
    // DetailedUsageStatistics.
    int onlyMode = -1;
    if (parser.isSet(modeOption)) {
        bool known = false;
        // Mode names are looked up in the enum's meta-object, so the accepted spellings are
        // exactly the enumerator names and a new mode needs no change here. keyToValue() returns
        // -1 for an unknown name too, hence the separate flag.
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
    // Only the first positional argument counts; further ones are ignored.
    const QString productId = arguments.isEmpty() ? QStringLiteral("org.example.console")
                                                  : arguments.first();

    // What the ratio sources watch; they outlive the provider that owns the sources.
    DocumentView view;
    QStringListModel tools({ QStringLiteral("Pen"), QStringLiteral("Eraser"), QStringLiteral("Text") });
    QItemSelectionModel toolSelection(&tools);
    // Pen is selected before the source gets the selection model, so there is a selected tool from
    // the start.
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

    // The property is named by a string, which has to match the Q_PROPERTY of DocumentView; the
    // compiler does not notice a wrong name.
    auto *zoomSource = new Ambrix::PropertyRatioSource(&view, "zoomMode", QStringLiteral("zoomMode"));
    zoomSource->setName(QStringLiteral("Zoom mode"));
    zoomSource->setDescription(QStringLiteral("How long each zoom mode is used."));
    // The mappings give the raw property values 0, 1 and 2 readable names for the report.
    zoomSource->addValueMapping(DocumentView::FitPage, QStringLiteral("fitPage"));
    zoomSource->addValueMapping(DocumentView::FitWidth, QStringLiteral("fitWidth"));
    zoomSource->addValueMapping(DocumentView::Actual, QStringLiteral("actual"));
    provider.addDataSource(zoomSource);

    auto *toolSource = new Ambrix::SelectionRatioSource(&toolSelection, QStringLiteral("tool"));
    toolSource->setDescription(QStringLiteral("How long each drawing tool is selected."));
    provider.addDataSource(toolSource);

    provider.addDataSource(new LayoutSource);

    // Placed after the last addDataSource() call so that the list is complete, and before the
    // receiver is started, so this option submits nothing.
    if (parser.isSet(manifestOption)) {
        QTextStream(stdout) << QJsonDocument(provider.privacyManifest()).toJson(QJsonDocument::Indented);
        return 0;
    }

    // Text that is not a number gives 0, which skips the simulated use just like the default does.
    const int useSeconds = parser.value(useOption).toInt();
    if (useSeconds > 0) {
        // A user who changes the zoom mode and the tool every now and then.
        QTimer change;
        int step = 0;
        QObject::connect(&change, &QTimer::timeout, [&] {
            // With --use 5 the timer fires after 1.3, 2.6 and 3.9 seconds. The steps 1, 2 and 3
            // give the zoom modes FitWidth, Actual and FitPage and the tools Eraser, Pen and
            // Eraser. The tool index is step % 2, so Text is never selected.
            ++step;
            view.setZoomMode(step % 3);
            toolSelection.select(tools.index(step % 2), QItemSelectionModel::ClearAndSelect);
        });
        change.start(1300);
        // Ends only this first event loop; the submission below runs in a loop of its own. The
        // timer and the counter its lambda refers to go away with this block.
        QTimer::singleShot(useSeconds * 1000, &app, &QCoreApplication::quit);
        app.exec();
    }

    QTextStream out(stdout);
    if (scratch) {
        out << "Settings and the audit log go to the scratch directory " << scratch->path()
            << ", removed at exit; --keep uses the real locations.\n\n";
    }
    out << "Product: " << provider.productIdentifier() << "\n\n";
    out << "Data sources:\n" << provider.describeDataSources() << '\n';

    for (int i = 0; i < modes.keyCount(); ++i) {
        if (onlyMode >= 0 && modes.value(i) != onlyMode)
            continue;
        const auto mode = Ambrix::Provider::TelemetryMode(modes.value(i));
        QByteArray payload;
        // The method is called by name through the meta-object. The direct connection makes it run
        // right here, so payload is filled before it is printed; a queued call could not hand back
        // a return value.
        QMetaObject::invokeMethod(&provider, "jsonData", Qt::DirectConnection,
                                  Q_RETURN_ARG(QByteArray, payload),
                                  Q_ARG(Ambrix::Provider::TelemetryMode, mode));
        out << "Payload for " << modes.key(i) << ":\n" << payload << '\n';
    }
    // The stream buffers its text. Flushing puts the payloads on the terminal ahead of error
    // messages and of what the receiver writes to standard error.
    out.flush();

    const auto submissionMode = onlyMode >= 0 ? Ambrix::Provider::TelemetryMode(onlyMode)
                                              : Ambrix::Provider::DetailedUsageStatistics;
    QTextStream err(stderr);
    // Separate from the scratch directory, which does not exist with --keep. It is declared before
    // the receiver process, so it is deleted after that object is gone.
    QTemporaryDir workDirectory;
    const QString database = workDirectory.filePath(QStringLiteral("submissions.sqlite"));
    const QString receiverProgram = parser.isSet(receiverOption) ? parser.value(receiverOption) : defaultReceiver();
    QProcess receiver;
    QUrl server;
    if (parser.isSet(serverOption)) {
        server = QUrl(parser.value(serverOption), QUrl::StrictMode);
        // Being valid is not enough: "localhost:8080" parses as a URL with the scheme "localhost",
        // and "example.org/x" as a relative one without a scheme. Both are refused here.
        if (!server.isValid() || (server.scheme() != QLatin1String("http") && server.scheme() != QLatin1String("https"))) {
            err << "ambrix-console: --server takes an http or https URL" << Qt::endl;
            return 2;
        }
    } else {
        const quint16 port = startReceiver(receiver, receiverProgram, database);
        if (port == 0) {
            err << "ambrix-console: cannot start " << receiverProgram << ": " << receiver.errorString() << Qt::endl;
            // A port of 0 does not prove that the process is gone. It may be running without
            // having reported a usable port in time, so it is stopped before leaving.
            stopReceiver(receiver);
            return 1;
        }
        server = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    }

    out << "Submitting in " << modes.valueToKey(submissionMode) << " to " << server.toString() << '\n';
    out.flush();

    // submit() takes no arguments, so the mode and the server have to be set on the provider
    // beforehand.
    provider.setTelemetryMode(submissionMode);
    provider.setFeedbackServer(server);
    // Each attempt ends with submissionFinished; both requests time out after 30 s each.
    bool submitted = false;
    QEventLoop loop;
    QObject::connect(&provider, &Ambrix::Provider::submissionFinished, &loop, [&](bool success) {
        submitted = success;
        loop.quit();
    });
    // A last resort for a signal that does not come: 75 seconds is longer than both requests at
    // their limit, 2 x 30 = 60. submitted then keeps its initial false and the run counts as
    // failed.
    QTimer::singleShot(75000, &loop, &QEventLoop::quit);
    provider.submit();
    loop.exec();

    // A failed submission only sets the status and does not return, so the receiver is still
    // queried and stopped below.
    int status = 0;
    if (!submitted) {
        err << "ambrix-console: the submission failed" << Qt::endl;
        status = 1;
    } else {
        out << "\nSubmitted.\n";
        // Built from the organization and application names set at the start. On Linux with a
        // scratch directory this is data/Example/ambrix-console/ambrix/audit inside it.
        const QDir audit(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                         + QStringLiteral("/ambrix/audit"));
        // The library hands the record to its writer thread when this turn of
        // the event loop ends, so keep the loop turning while waiting for it.
        QStringList records;
        // Looks for a record for at most 5 seconds. A directory that does not exist yet gives an
        // empty list, so it needs no check of its own.
        for (QDeadlineTimer wait(5000); records.isEmpty() && !wait.hasExpired();) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            records = audit.entryList({ QStringLiteral("*.log") }, QDir::Files, QDir::Name);
        }
        if (records.isEmpty()) {
            out << "No audit file was written.\n";
        } else {
            // The list is sorted by name in ascending order, so this takes the record whose name
            // sorts last.
            QFile record(audit.filePath(records.last()));
            if (record.open(QIODevice::ReadOnly))
                out << "\nAudit file " << record.fileName() << ":\n" << record.readAll() << '\n';
        }
    }

    // With --server no process was started, its state is NotRunning and the whole block is
    // skipped.
    if (receiver.state() == QProcess::Running) {
        QProcess lister;
        // A second run of the same program reads the database while the first is still serving;
        // both get the same --db path. A failure here is reported but leaves the exit status as it
        // is.
        lister.start(receiverProgram, { QStringLiteral("--list"), QStringLiteral("--db"), database });
        if (lister.waitForFinished(10000) && lister.exitCode() == 0)
            out << "\nStored by the receiver (newest first):\n" << lister.readAllStandardOutput();
        else
            err << "ambrix-console: cannot list the receiver's submissions" << Qt::endl;
        // Stopped before main() returns, so the receiver no longer uses the database when its
        // directory is deleted.
        stopReceiver(receiver);
    }
    out.flush();
    return status;
}

#include "main.moc"
