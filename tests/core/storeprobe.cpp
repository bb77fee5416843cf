// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Started by tst_stores as the application whose writes must reach the disk:
// changes the provider's settings in a burst, spread over several turns of
// the event loop, and then ends the way the first argument says:
//   destroy  deletes the provider right after the burst and returns,
//   quit     quits the event loop and leaves at once, without destructors,
//            so that only what was written by the quit itself remains,
//   early    creates a provider before the application object and ends.

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Stores how often it was stored, so the test sees the sources' writes too.
class CountingSource : public Ambrix::AbstractDataSource
{
public:
    CountingSource()
        : AbstractDataSource(QStringLiteral("counting"), Ambrix::Provider::BasicUsageStatistics)
    {
    }
    QString description() const override { return QStringLiteral("Counts its stores."); }
    QVariant data() override { return QVariantMap(); }

protected:
    void storeImpl(QSettings *settings) override { settings->setValue(QStringLiteral("stores"), ++m_stores); }

private:
    int m_stores = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "early") == 0) {
        Ambrix::Provider early;
        return 0;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTest"));
    QCoreApplication::setApplicationName(QStringLiteral("storeprobe"));
    const QByteArray ending = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (ending != "destroy" && ending != "quit") {
        std::fputs("usage: storeprobe destroy|quit\n", stderr);
        return 2;
    }

    auto provider = std::make_unique<Ambrix::Provider>();
    provider->setProductIdentifier(QStringLiteral("org.example.burst"));
    provider->addDataSource(new CountingSource);
    // Each turn's writes go to the writer as one; the last turn's value must win.
    for (int turn = 1; turn <= 20; ++turn) {
        provider->setSurveyInterval(turn);
        provider->setTelemetryMode(turn % 2 ? Ambrix::Provider::DetailedUsageStatistics
                                            : Ambrix::Provider::BasicSystemInformation);
        provider->store();
        QCoreApplication::processEvents();
    }
    provider->setSurveyInterval(90);
    provider->store();

    if (ending == "destroy") {
        provider.reset();
        return 0;
    }
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    std::fflush(stdout);
    std::_Exit(0);
}
