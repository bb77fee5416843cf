// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider.h"
#include "provider_p.h"

#include "abstractdatasource.h"
#include "logging_p.h"
#include "payload_p.h"
#include "settingsstore_p.h"
#include "startcountsource.h"
#include "storewriter_p.h"
#include "surveyinfo.h"
#include "usagetimesource.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtCore/QSettings>

#include <algorithm>
#include <limits>

using namespace Ambrix;

ProviderPrivate::ProviderPrivate(Provider *qq)
    : q(qq)
{
    submissionTimer.setSingleShot(true);
    encouragementTimer.setSingleShot(true);
    runTimer.start();
}

ProviderPrivate::~ProviderPrivate()
{
    // The provider owns its sources; one object registered twice is deleted once.
    const QSet<AbstractDataSource *> owned(dataSources.cbegin(), dataSources.cend());
    qDeleteAll(owned);
}

void ProviderPrivate::writeProductValue(SettingsStore::Key key, const QVariant &value)
{
    SettingsStore::writeProduct(productId, key, value);
}

void ProviderPrivate::load()
{
    SettingsStore::withProduct(productId, [this](QSettings *settings) {
        const SettingsStore::ProductValues values = SettingsStore::readProduct(*settings);
        lastSubmitTime = values.lastSubmission;
        telemetryMode = values.telemetryMode;
        surveyInterval = values.surveyInterval;
        lastSurveyTime = values.lastSurvey;
        completedSurveys = values.completedSurveys;
        startCount = values.startCount;
        usageTime = values.usageTime;
        lastEncouragementTime = values.lastEncouragement;

        // A clock set back, or a store copied from elsewhere, must not hold off
        // submissions, surveys or encouragement for years.
        const QDateTime now = QDateTime::currentDateTime();
        for (QDateTime *time : { &lastSubmitTime, &lastSurveyTime, &lastEncouragementTime }) {
            if (time->isValid() && *time > now)
                *time = now;
        }

        for (AbstractDataSource *source : std::as_const(dataSources)) {
            settings->beginGroup(SettingsStore::sourceGroup(source->id()));
            source->load(settings);
            settings->endGroup();
        }
    });

    SettingsStore::withGlobal([this](QSettings *settings) {
        const SettingsStore::GlobalValues global = SettingsStore::readGlobal(*settings);
        if (global.lastSurvey.isValid() && (!lastSurveyTime.isValid() || global.lastSurvey > lastSurveyTime))
            lastSurveyTime = global.lastSurvey;
        if (global.lastEncouragement.isValid()
            && (!lastEncouragementTime.isValid() || global.lastEncouragement > lastEncouragementTime))
            lastEncouragementTime = global.lastEncouragement;
    });
}

void ProviderPrivate::store()
{
    SettingsStore::withProduct(productId, [this](QSettings *settings) {
        const QString usageKey = SettingsStore::keyPath(SettingsStore::Key::ApplicationTime);
        // Another instance of the application may have stored a larger total meanwhile.
        usageTime = std::max(usageTime, std::max(0, SettingsStore::readInt(*settings, usageKey, 0)));
        const qint64 elapsed = runTimer.elapsed() / 1000;
        const qint64 total = std::min<qint64>(qint64(usageTime) + elapsed, std::numeric_limits<int>::max());
        settings->setValue(usageKey, int(total));
        usageTime = int(total);
        runTimer.restart();

        for (AbstractDataSource *source : std::as_const(dataSources)) {
            settings->beginGroup(SettingsStore::sourceGroup(source->id()));
            source->store(settings);
            settings->endGroup();
        }
    });
}

int ProviderPrivate::totalUsageSeconds() const
{
    const qint64 total = qint64(usageTime) + runTimer.elapsed() / 1000;
    return int(std::min<qint64>(total, std::numeric_limits<int>::max()));
}

QByteArray ProviderPrivate::jsonData(Provider::TelemetryMode mode) const
{
    return payloadDocument(reportedSources(dataSources, mode));
}

Provider::TelemetryMode ProviderPrivate::highestSourceMode() const
{
    Provider::TelemetryMode highest = Provider::NoTelemetry;
    for (const AbstractDataSource *source : dataSources)
        highest = std::max(highest, source->telemetryMode());
    return highest;
}

QVariant ProviderPrivate::dataForSource(const QString &sourceId)
{
    // Targets may test values that are never submitted: no mode or activity
    // check. The first registration of an id answers, as the target language
    // has always read it, while dataSource() gives the last one.
    for (AbstractDataSource *source : std::as_const(dataSources)) {
        if (source->id() == sourceId)
            return source->data();
    }
    return QVariant();
}

/*!
    Creates a provider for the product named after the application's
    organisation domain and name, loads that product's settings and counts one
    start. Create it after the application object.
*/
Provider::Provider(QObject *parent)
    : QObject(parent)
    , d(new ProviderPrivate(this))
{
    connect(&d->submissionTimer, &QTimer::timeout, this, &Provider::submit);
    connect(&d->encouragementTimer, &QTimer::timeout, this, [this] { d->fireEncouragement(); });
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            d->store();
            // Nothing written is lost at a normal exit.
            StoreWriter::instance()->drain();
        });

    QStringList domain = QCoreApplication::organizationDomain().split(QLatin1Char('.'));
    std::reverse(domain.begin(), domain.end());
    QString productId = domain.join(QLatin1Char('.'));
    if (!productId.isEmpty())
        productId += QLatin1Char('.');
    productId += QCoreApplication::applicationName();
    setProductIdentifier(productId);
}

/*!
    Deletes the registered data sources. Nothing is stored here: state not
    stored at the application's quit or by store() is lost.
*/
Provider::~Provider()
{
    // What was written before reaches the disk; nothing new is stored.
    StoreWriter::instance()->drain();
}

/*!
    The global switch shared by every application of the user, read afresh on
    every call so that a change made elsewhere takes effect at once.
*/
bool Provider::isEnabled() const
{
    return SettingsStore::enabled();
}

void Provider::setEnabled(bool enabled)
{
    if (enabled == isEnabled())
        return;
    SettingsStore::setEnabled(enabled);
    Q_EMIT enabledChanged();
}

int Provider::surveyInterval() const
{
    return d->surveyInterval;
}

void Provider::setSurveyInterval(int days)
{
    if (d->surveyInterval == days)
        return;
    d->surveyInterval = days;
    d->writeProductValue(SettingsStore::Key::SurveyInterval, days);
    d->scheduleNextSubmission(0);
    d->planEncouragement();
    Q_EMIT surveyIntervalChanged();
}

Provider::TelemetryMode Provider::telemetryMode() const
{
    return d->telemetryMode;
}

void Provider::setTelemetryMode(TelemetryMode mode)
{
    if (d->telemetryMode == mode)
        return;
    d->telemetryMode = mode;
    d->writeProductValue(SettingsStore::Key::StatisticsCollectionMode, SettingsStore::storedMode(mode));
    d->scheduleNextSubmission(0);
    d->planEncouragement();
    Q_EMIT telemetryModeChanged();
}

QString Provider::productIdentifier() const
{
    return d->productId;
}

/*!
    Switches to the settings of \a productId and counts one start there.
*/
void Provider::setProductIdentifier(const QString &productId)
{
    if (productId == d->productId)
        return;
    d->productId = productId;
    d->load();
    if (d->startCount < std::numeric_limits<int>::max())
        ++d->startCount;
    d->writeProductValue(SettingsStore::Key::ApplicationStartCount, d->startCount);
    Q_EMIT providerSettingsChanged();
    d->planEncouragement();
    d->scheduleNextSubmission(0);
}

QUrl Provider::feedbackServer() const
{
    return d->serverUrl;
}

void Provider::setFeedbackServer(const QUrl &url)
{
    if (d->serverUrl == url)
        return;
    d->serverUrl = url;
    Q_EMIT providerSettingsChanged();
}

int Provider::submissionInterval() const
{
    return d->submissionInterval;
}

void Provider::setSubmissionInterval(int days)
{
    if (d->submissionInterval == days)
        return;
    d->submissionInterval = days;
    Q_EMIT providerSettingsChanged();
    d->scheduleNextSubmission(0);
}

int Provider::applicationStartsUntilEncouragement() const
{
    return d->encouragementStarts;
}

void Provider::setApplicationStartsUntilEncouragement(int starts)
{
    if (d->encouragementStarts == starts)
        return;
    d->encouragementStarts = starts;
    Q_EMIT providerSettingsChanged();
    d->planEncouragement();
}

int Provider::applicationUsageTimeUntilEncouragement() const
{
    return d->encouragementTime;
}

void Provider::setApplicationUsageTimeUntilEncouragement(int seconds)
{
    if (d->encouragementTime == seconds)
        return;
    d->encouragementTime = seconds;
    Q_EMIT providerSettingsChanged();
    d->planEncouragement();
}

int Provider::encouragementDelay() const
{
    return d->encouragementDelay;
}

void Provider::setEncouragementDelay(int seconds)
{
    const int delay = std::max(0, seconds);
    if (d->encouragementDelay == delay)
        return;
    d->encouragementDelay = delay;
    Q_EMIT providerSettingsChanged();
    d->planEncouragement();
}

int Provider::encouragementInterval() const
{
    return d->encouragementInterval;
}

void Provider::setEncouragementInterval(int days)
{
    if (d->encouragementInterval == days)
        return;
    d->encouragementInterval = days;
    Q_EMIT providerSettingsChanged();
    d->planEncouragement();
}

void Provider::restoreDefaults()
{
    setTelemetryMode(NoTelemetry);
    setSurveyInterval(-1);
}

/*!
    Registers \a source and takes ownership of it. The source loads its state
    from this product's settings at once, so a source the user turned off in
    an earlier run starts inactive.
*/
void Provider::addDataSource(AbstractDataSource *source)
{
    if (!source) {
        qCWarning(lcAmbrix) << "Refusing to add a null data source";
        return;
    }
    // A second registration would make the provider delete the source twice.
    if (d->dataSources.contains(source)) {
        qCWarning(lcAmbrix) << "Data source" << source->id() << "is already registered";
        return;
    }

    // These two report the provider's own counters.
    if (auto *startCount = dynamic_cast<StartCountSource *>(source))
        startCount->setProvider(d.get());
    else if (auto *usageTime = dynamic_cast<UsageTimeSource *>(source))
        usageTime->setProvider(d.get());

    d->dataSources.append(source);
    d->dataSourcesById.insert(source->id(), source);

    SettingsStore::withProduct(d->productId, [source](QSettings *settings) {
        settings->beginGroup(SettingsStore::sourceGroup(source->id()));
        source->load(settings);
        settings->endGroup();
    });

    Q_EMIT dataSourcesChanged();
}

QList<AbstractDataSource *> Provider::dataSources() const
{
    return d->dataSources;
}

AbstractDataSource *Provider::dataSource(const QString &id) const
{
    return d->dataSourcesById.value(id);
}

QString Provider::describeDataSources() const
{
    QString description;
    for (const AbstractDataSource *source : std::as_const(d->dataSources)) {
        description += modeKey(source->telemetryMode());
        description += QLatin1String(": ");
        description += source->name();
        description += QLatin1Char('\n');
    }
    return description;
}

void Provider::load()
{
    d->load();
}

/*!
    Folds this run's usage time into the stored total and lets every source
    store its state. Runs by itself when the application is about to quit.
*/
void Provider::store()
{
    d->store();
}

void Provider::submit()
{
    d->submit();
}

void Provider::surveyCompleted(const SurveyInfo &info)
{
    d->surveyCompleted(info);
}

QByteArray Provider::jsonData(Provider::TelemetryMode mode)
{
    return d->jsonData(mode);
}

bool Provider::selectSurvey(const SurveyInfo &survey)
{
    return d->selectSurvey(survey);
}
