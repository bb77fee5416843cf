// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// An application with a real provider, for the ambrix command's tests:
//   commandfixture ORGANIZATION APPLICATION PRODUCT MODE [--submit URL | --watch-switch]
// stores its settings as any application does; --submit submits once and
// waits for the audit record; --watch-switch prints "enabled true" or
// "enabled false" at start and again for every line read from standard input.

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/AuditLogUiController>
#include <AmbrixCore/Provider>
#include <AmbrixCore/StartCountSource>

#include <QtCore/QAbstractItemModel>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QMetaEnum>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

// Values that do not change between the submission and its audit record.
class FixedSource : public Ambrix::AbstractDataSource
{
public:
    FixedSource(const QString &id, Ambrix::Provider::TelemetryMode mode, QVariant value)
        : AbstractDataSource(id, mode)
        , m_value(std::move(value))
    {
    }

    QString name() const override { return id(); }
    QString description() const override { return QStringLiteral("A fixed value named ") + id() + QLatin1Char('.'); }
    QVariant data() override { return m_value; }

private:
    QVariant m_value;
};

int auditRecordCount()
{
    return Ambrix::AuditLogUiController().logEntryModel()->rowCount();
}

void printSwitch(const Ambrix::Provider &provider)
{
    QTextStream(stdout) << "enabled " << (provider.isEnabled() ? "true" : "false") << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 5) {
        QTextStream(stderr) << "usage: commandfixture ORGANIZATION APPLICATION PRODUCT MODE [--submit URL | --watch-switch]\n";
        return 2;
    }
    QCoreApplication::setOrganizationName(arguments.at(1));
    QCoreApplication::setApplicationName(arguments.at(2));
    bool known = false;
    const int mode = QMetaEnum::fromType<Ambrix::Provider::TelemetryMode>().keyToValue(arguments.at(4).toLatin1(), &known);
    if (!known)
        return 2;

    Ambrix::Provider provider;
    provider.setProductIdentifier(arguments.at(3));
    provider.addDataSource(new Ambrix::StartCountSource);
    provider.addDataSource(new FixedSource(QStringLiteral("layout"), Ambrix::Provider::BasicUsageStatistics,
                                           QVariantMap{ { QStringLiteral("value"), QStringLiteral("two-column") } }));
    provider.addDataSource(new FixedSource(
        QStringLiteral("panels"), Ambrix::Provider::DetailedUsageStatistics,
        QVariantList{ QVariantMap{ { QStringLiteral("name"), QStringLiteral("tools") }, { QStringLiteral("docked"), true } },
                      QVariantMap{ { QStringLiteral("name"), QStringLiteral("layers") }, { QStringLiteral("docked"), 2.5 } } }));
    provider.setTelemetryMode(Ambrix::Provider::TelemetryMode(mode));

    const QString action = arguments.value(5);
    if (action == QLatin1String("--submit")) {
        const int before = auditRecordCount();
        provider.setFeedbackServer(QUrl(arguments.value(6)));
        provider.submit();
        QDeadlineTimer deadline(20000);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            if (auditRecordCount() > before)
                app.exit(0);
            else if (deadline.hasExpired())
                app.exit(1);
        });
        poll.start(20);
        return app.exec();
    }
    if (action == QLatin1String("--watch-switch")) {
        printSwitch(provider);
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
            char buffer[256];
            const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (count <= 0) {
                app.quit();
                return;
            }
            for (ssize_t i = 0; i < count; ++i) {
                if (buffer[i] == '\n')
                    printSwitch(provider);
            }
        });
        return app.exec();
    }
    // Store what a run stores when the application quits.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
