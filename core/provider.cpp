// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider.h"
#include "provider_p.h"

#include "abstractdatasource.h"
#include "logging_p.h"
#include "report_p.h"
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
    QObject::connect(usage.storeTimer(), &QTimer::timeout, q, [this] {
        SettingsStore::withProduct(productId, [this](QSettings *settings) { foldUsageTime(settings); });
    });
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
        QDateTime lastSubmitTime = values.lastSubmission;
        QDateTime lastSurveyTime = values.lastSurvey;
        QDateTime lastEncouragementTime = values.lastEncouragement;
        telemetryMode = values.telemetryMode;
        surveyInterval = values.surveyInterval;
        startCount = values.startCount;
        usage.setStored(values.usageTime);

        // A clock set back, or a store copied from elsewhere, must not hold off
        // submissions, surveys or encouragement for years.
        const QDateTime now = QDateTime::currentDateTime();
        for (QDateTime *time : { &lastSubmitTime, &lastSurveyTime, &lastEncouragementTime }) {
            if (time->isValid() && *time > now)
                *time = now;
        }
        schedule.setLastSubmission(lastSubmitTime);
        surveys.load(lastSurveyTime, values.completedSurveys);
        encouragement.setLastEncouragement(lastEncouragementTime);

        for (AbstractDataSource *source : std::as_const(dataSources)) {
            settings->beginGroup(SettingsStore::sourceGroup(source->id()));
            source->load(settings);
            settings->endGroup();
        }
    });

    SettingsStore::withGlobal([this](QSettings *settings) {
        using SettingsStore::Key;
        surveys.mergeLastSurvey(SettingsStore::readDateTime(*settings, SettingsStore::keyPath(Key::LastSurvey)));
        encouragement.mergeLastEncouragement(
            SettingsStore::readDateTime(*settings, SettingsStore::keyPath(Key::LastEncouragement)));
    });
}

void ProviderPrivate::store()
{
    SettingsStore::withProduct(productId, [this](QSettings *settings) {
        foldUsageTime(settings);
        for (AbstractDataSource *source : std::as_const(dataSources)) {
            settings->beginGroup(SettingsStore::sourceGroup(source->id()));
            source->store(settings);
            settings->endGroup();
        }
    });
}

void ProviderPrivate::foldUsageTime(QSettings *settings)
{
    const QString usageKey = SettingsStore::keyPath(SettingsStore::Key::ApplicationTime);
    // Another instance of the application may have stored a larger total meanwhile.
    settings->setValue(usageKey, usage.fold(SettingsStore::readInt(*settings, usageKey, 0)));
}

int ProviderPrivate::totalUsageSeconds() const
{
    return usage.total();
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
    \class Ambrix::Provider
    \brief The central object of the library: the user's choices, the data
    sources, submissions to the feedback server, the audit log, encouragement
    and surveys.

    An application creates one provider after its application object, sets
    its product identifier, feedback server and policy (submission interval,
    encouragement thresholds) at every start, and hands it its data sources.
    The provider persists the user's choices and its counters in the product
    store and reads the global switch from the global store shared by every
    application of the user. Everything runs on the thread that owns the
    provider; durable writes are handed to a writer thread of the library and
    reach the disk within milliseconds, and before the provider is destroyed
    or the application quits.

    Nothing is thrown and no error codes are returned: refused operations and
    failures are logged to the category "org.cadrel.Ambrix".
*/

/*!
    \enum Ambrix::Provider::TelemetryMode
    How much the user shares. Modes compare numerically: a provider in a mode
    reports every active source whose own mode is not above it. The key names
    are what the product store and the audit log hold.
*/

/*!
    \var Ambrix::Provider::NoTelemetry
    Nothing is shared; the default. With surveys off as well (a survey
    interval of -1) the provider does not contact the server at all.
*/

/*!
    \var Ambrix::Provider::BasicSystemInformation
    Basic facts about the system and the application, such as versions.
*/

/*!
    \var Ambrix::Provider::BasicUsageStatistics
    Basic system information and how much the application is used.
*/

/*!
    \var Ambrix::Provider::DetailedSystemInformation
    The above and detailed facts about the system, such as screens and OpenGL.
*/

/*!
    \var Ambrix::Provider::DetailedUsageStatistics
    Everything the sources offer, detailed usage statistics included.
*/

/*!
    \property Ambrix::Provider::enabled
    \brief The global switch, shared by every application of the user that
    uses the library; \c true when it was never set.

    When it is off, nothing is submitted, no encouragement is planned and no
    survey is offered. The global store's values true, 1, yes and on (in any
    case) turn it on, false, 0, no and off turn it off; any other value turns
    it off, with one warning naming the file. A change made by another
    application is seen at the next check; the check itself reads the store
    only when one of its files has changed.
*/

/*!
    \property Ambrix::Provider::surveyInterval
    \brief How many days must pass after a completed survey before the next
    one is offered.

    -1 (the default) means no surveys at all; 0 means every survey that
    qualifies, however soon; 90 means at most one survey every 90 days.
    Persisted in the product store.
*/

/*!
    \property Ambrix::Provider::telemetryMode
    \brief What the user shares; NoTelemetry by default. Persisted in the
    product store.
*/

/*!
    \property Ambrix::Provider::productIdentifier
    \brief The product whose settings the provider uses, such as
    "org.example.editor".

    The constructor sets a default made of the application's organisation
    domain reversed and its name. Setting a different identifier loads that
    product's settings and counts one start there.
*/

/*!
    \property Ambrix::Provider::feedbackServer
    \brief The address of the feedback server, such as
    "https://feedback.example.org/". Not persisted: set it at every start.
*/

/*!
    \property Ambrix::Provider::submissionInterval
    \brief Days between submissions; 0 or less (-1 by default) means the
    provider never submits by itself, though submit() still works. Not persisted.
*/

/*!
    \property Ambrix::Provider::applicationStartsUntilEncouragement
    \brief The number of starts after which the user is encouraged to take
    part; negative (the default -1) means no start threshold. Not persisted.
*/

/*!
    \property Ambrix::Provider::applicationUsageTimeUntilEncouragement
    \brief The seconds of total usage after which the user is encouraged to
    take part; negative (the default -1) means no usage threshold, 0 counts as
    reached. Not persisted.
*/

/*!
    \property Ambrix::Provider::encouragementDelay
    \brief The seconds to wait after planning an encouragement before it is
    shown; 300 by default, never negative. Not persisted.
*/

/*!
    \property Ambrix::Provider::encouragementInterval
    \brief Days between repeated encouragements; 0 or less (the default -1)
    means the user is encouraged at most once. Not persisted.
*/

/*!
    \property Ambrix::Provider::describeDataSources
    \brief One line per registered source, "<mode key name>: <translated
    name>", in the order of registration.
*/

/*!
    \fn void Ambrix::Provider::surveyAvailable(const Ambrix::SurveyInfo &survey)
    Emitted when \a survey may be offered to the user: at most one per
    submission, the first of the server's answer that qualifies. The survey
    stays eligible until surveyCompleted() is called for it. The stores hold
    the submission that brought it when this is emitted.
*/

/*!
    \fn void Ambrix::Provider::showEncouragementMessage()
    Emitted when the user should be encouraged to take part. Both stores
    already record the encouragement when this is emitted.
*/

/*!
    \fn void Ambrix::Provider::surveyIntervalChanged()
    Emitted when surveyInterval changes.
*/

/*!
    \fn void Ambrix::Provider::telemetryModeChanged()
    Emitted when telemetryMode changes.
*/

/*!
    \fn void Ambrix::Provider::providerSettingsChanged()
    Emitted when the product identifier, the feedback server, the submission
    interval or one of the encouragement values changes.
*/

/*!
    \fn void Ambrix::Provider::enabledChanged()
    Emitted when this provider changes the global switch; a change made by
    another application is not signalled.
*/

/*!
    \fn void Ambrix::Provider::dataSourcesChanged()
    Emitted when a data source has been added.
*/

/*!
    \fn void Ambrix::Provider::submissionFinished(bool success)
    Emitted once for every submission attempt when it has ended: \a success
    is \c true when the server took the payload (after its surveys were
    offered), \c false when the attempt failed, was refused (switch off, no
    product identifier or server) or had nothing to do (NoTelemetry with
    surveys off). A submit() made while an attempt is in progress joins it
    and is answered by that attempt's emission.
*/

/*!
    Creates a provider for the product named after the application's
    organisation domain and name, loads that product's settings and counts one
    start. Create it after the application object: created before, it warns,
    and it cannot store at quit.
*/
Provider::Provider(QObject *parent)
    : QObject(parent)
    , d(new ProviderPrivate(this))
{
    if (!QCoreApplication::instance())
        qCWarning(lcAmbrix) << "Provider created before the application object: the product identifier,"
                               " the settings' location and storing at quit cannot work";
    connect(d->schedule.timer(), &QTimer::timeout, this, &Provider::submit);
    connect(d->encouragement.timer(), &QTimer::timeout, this, [this] { d->fireEncouragement(); });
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
    d->replaceableDefault = true;
}

/*!
    Deletes the registered data sources. Waits until everything written so far
    is on disk; nothing new is stored here: state not stored at the
    application's quit or by store() is lost.
*/
Provider::~Provider()
{
    // What was written before reaches the disk; nothing new is stored.
    StoreWriter::instance()->drain();
}

/*!
    Returns the global switch (see the enabled property).
*/
bool Provider::isEnabled() const
{
    return SettingsStore::enabled();
}

/*!
    Sets the global switch for every application of the user to \a enabled
    and emits enabledChanged(); does nothing when it already has that value.
    The timers are not re-armed.
*/
void Provider::setEnabled(bool enabled)
{
    if (enabled == isEnabled())
        return;
    SettingsStore::setEnabled(enabled);
    Q_EMIT enabledChanged();
}

/*!
    Returns the survey interval in days (see the surveyInterval property).
*/
int Provider::surveyInterval() const
{
    return d->surveyInterval;
}

/*!
    Sets the survey interval to \a days, stores it, plans the next
    submission and encouragement, and emits surveyIntervalChanged().
*/
void Provider::setSurveyInterval(int days)
{
    if (d->surveyInterval == days)
        return;
    d->surveyInterval = days;
    d->writeProductValue(SettingsStore::Key::SurveyInterval, days);
    d->scheduleNextSubmission(0, d->choiceSettleMs);
    d->planEncouragement();
    Q_EMIT surveyIntervalChanged();
}

/*!
    Returns the telemetry mode.
*/
Provider::TelemetryMode Provider::telemetryMode() const
{
    return d->telemetryMode;
}

/*!
    Sets the telemetry mode to \a mode, stores it, plans the next submission
    and encouragement, and emits telemetryModeChanged().
*/
void Provider::setTelemetryMode(TelemetryMode mode)
{
    if (d->telemetryMode == mode)
        return;
    d->telemetryMode = mode;
    d->writeProductValue(SettingsStore::Key::StatisticsCollectionMode, SettingsStore::storedMode(mode));
    d->scheduleNextSubmission(0, d->choiceSettleMs);
    d->planEncouragement();
    Q_EMIT telemetryModeChanged();
}

/*!
    Returns the product identifier.
*/
QString Provider::productIdentifier() const
{
    return d->productId;
}

/*!
    Switches to the settings of \a productId, counts one start there and
    emits providerSettingsChanged(). Setting the current identifier again
    does nothing; an empty identifier set in the constructor loads nothing.
*/
void Provider::setProductIdentifier(const QString &productId)
{
    if (productId == d->productId)
        return;
    // The constructor's default replaced within its turn reaches no disk; the
    // user's choices made meanwhile (a QML element sets its identifier after
    // its other properties) are the new product's.
    QVariantMap choices;
    if (std::exchange(d->replaceableDefault, false))
        choices = SettingsStore::discardProductChanges(d->productId);
    d->productId = productId;
    d->load();
    using SettingsStore::Key;
    const QVariant mode = choices.value(SettingsStore::keyPath(Key::StatisticsCollectionMode));
    if (mode.isValid()) {
        d->telemetryMode = SettingsStore::modeOf(mode);
        d->writeProductValue(Key::StatisticsCollectionMode, mode);
    }
    const QVariant surveys = choices.value(SettingsStore::keyPath(Key::SurveyInterval));
    if (surveys.isValid()) {
        d->surveyInterval = surveys.toInt();
        d->writeProductValue(Key::SurveyInterval, surveys);
    }
    if (d->startCount < std::numeric_limits<int>::max())
        ++d->startCount;
    d->writeProductValue(Key::ApplicationStartCount, d->startCount);
    Q_EMIT providerSettingsChanged();
    d->planEncouragement();
    d->scheduleNextSubmission(0);
}

/*!
    Returns the feedback server's address.
*/
QUrl Provider::feedbackServer() const
{
    return d->serverUrl;
}

/*!
    Sets the feedback server to \a url and emits providerSettingsChanged().
    An address without a scheme or a host warns at once.
*/
void Provider::setFeedbackServer(const QUrl &url)
{
    if (d->serverUrl == url)
        return;
    if (!url.isEmpty() && (url.scheme().isEmpty() || url.host().isEmpty()))
        qCWarning(lcAmbrix) << "Feedback server" << url.toString(QUrl::RemoveUserInfo)
                            << "has no scheme or no host; submissions to it will fail";
    d->serverUrl = url;
    Q_EMIT providerSettingsChanged();
}

/*!
    Returns the submission interval in days.
*/
int Provider::submissionInterval() const
{
    return d->submissionInterval;
}

/*!
    Sets the submission interval to \a days, emits providerSettingsChanged()
    and plans the next submission.
*/
void Provider::setSubmissionInterval(int days)
{
    if (d->submissionInterval == days)
        return;
    d->submissionInterval = days;
    Q_EMIT providerSettingsChanged();
    d->scheduleNextSubmission(0);
}

/*!
    Returns the start threshold of encouragement.
*/
int Provider::applicationStartsUntilEncouragement() const
{
    return d->encouragement.starts;
}

/*!
    Sets the start threshold of encouragement to \a starts, emits
    providerSettingsChanged() and plans the encouragement again.
*/
void Provider::setApplicationStartsUntilEncouragement(int starts)
{
    if (d->encouragement.starts == starts)
        return;
    d->encouragement.starts = starts;
    Q_EMIT providerSettingsChanged();
    d->planEncouragement();
}

/*!
    Returns the usage threshold of encouragement in seconds.
*/
int Provider::applicationUsageTimeUntilEncouragement() const
{
    return d->encouragement.usageSeconds;
}

/*!
    Sets the usage threshold of encouragement to \a seconds, emits
    providerSettingsChanged() and plans the encouragement again.
*/
void Provider::setApplicationUsageTimeUntilEncouragement(int seconds)
{
    if (d->encouragement.usageSeconds == seconds)
        return;
    d->encouragement.usageSeconds = seconds;
    Q_EMIT providerSettingsChanged();
    d->planEncouragement();
}

/*!
    Returns the encouragement delay in seconds.
*/
int Provider::encouragementDelay() const
{
    return d->encouragement.delaySeconds;
}

/*!
    Sets the encouragement delay to \a seconds, or 0 when negative, emits
    providerSettingsChanged() and plans the encouragement again.
*/
void Provider::setEncouragementDelay(int seconds)
{
    const int delay = std::max(0, seconds);
    if (d->encouragement.delaySeconds == delay)
        return;
    d->encouragement.delaySeconds = delay;
    Q_EMIT providerSettingsChanged();
    d->planEncouragement();
}

/*!
    Returns the encouragement interval in days.
*/
int Provider::encouragementInterval() const
{
    return d->encouragement.intervalDays;
}

/*!
    Sets the encouragement interval to \a days, emits
    providerSettingsChanged() and plans the encouragement again.
*/
void Provider::setEncouragementInterval(int days)
{
    if (d->encouragement.intervalDays == days)
        return;
    d->encouragement.intervalDays = days;
    Q_EMIT providerSettingsChanged();
    d->planEncouragement();
}

/*!
    Returns the user's choices to the defaults: NoTelemetry and no surveys
    (a survey interval of -1), stored and signalled like the setters.
*/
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

/*!
    Returns the registered sources in the order of registration. The
    provider keeps owning them.
*/
QList<AbstractDataSource *> Provider::dataSources() const
{
    return d->dataSources;
}

/*!
    Returns the source registered with \a id, or \c nullptr. When several
    share the id, the last registered one.
*/
AbstractDataSource *Provider::dataSource(const QString &id) const
{
    return d->dataSourcesById.value(id);
}

/*!
    Returns the description of the sources (see the describeDataSources property).
*/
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

/*!
    Reads the user's choices, the counters and every source's state from the
    product store again, and the global time stamps from the global store.
    Time stamps in the future are pulled back to now.
*/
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

/*!
    Starts a submission attempt now: a probe of the server, then the payload
    of the current telemetry mode, retried after 2, 4, 8 ... minutes when it
    fails. The submission timer calls it when a submission is due. Refused
    with a warning when the global switch is off or the product identifier or
    the server is missing; with NoTelemetry and surveys off it only logs that
    there is nothing to submit. A call while an attempt is in progress joins
    it. Every attempt ends with submissionFinished().
*/
void Provider::submit()
{
    d->submit();
}

/*!
    Records that the user took part in \a info, so it is never offered again,
    and starts the survey interval for every application of the user.
*/
void Provider::surveyCompleted(const SurveyInfo &info)
{
    d->surveyCompleted(info);
}

/*!
    Returns the document that a submission in \a mode would send now, as
    indented JSON: one member per active source whose mode is not above
    \a mode, \c {{}} for NoTelemetry. Nothing is sent or recorded.
*/
QByteArray Provider::payload(TelemetryMode mode) const
{
    return d->jsonData(mode);
}

/*!
    Returns payload() of \a mode; the configuration screens ask for it by name.
*/
QByteArray Provider::jsonData(Provider::TelemetryMode mode)
{
    return payload(mode);
}

/*!
    Offers \a survey; returns whether it was announced with surveyAvailable().
*/
bool Provider::selectSurvey(const SurveyInfo &survey)
{
    return d->selectSurvey(survey);
}
