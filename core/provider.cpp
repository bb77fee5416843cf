// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider.h"
#include "provider_p.h"

#include "abstractdatasource.h"
#include "logging_p.h"
#include "payload_p.h"
#include "startcountsource.h"
#include "surveyinfo.h"
#include "usagetimesource.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaEnum>
#include <QtCore/QSet>
#include <QtCore/QSettings>

#include <algorithm>
#include <limits>

using namespace Ambrix;

namespace {

const QString ambrixGroup = QStringLiteral("Ambrix");
const QString sourceGroupPrefix = QStringLiteral("Source-");

// An int setting; a value of the wrong type reads as the default, not as 0.
int readInt(const QSettings &settings, const QString &key, int defaultValue)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok ? value : defaultValue;
}

QDateTime readDateTime(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    // Written by hand or by an older version: accept an ISO text, nothing else.
    if (value.metaType().id() == QMetaType::QString)
        return QDateTime::fromString(value.toString(), Qt::ISODate);
    return QDateTime();
}

QStringList readStringList(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    switch (value.metaType().id()) {
    case QMetaType::QStringList:
        return value.toStringList();
    case QMetaType::QString: // QSettings gives a one-element list back as a plain string
        return QStringList(value.toString());
    case QMetaType::QVariantList: {
        QStringList list;
        for (const QVariant &item : value.toList()) {
            if (item.metaType().id() == QMetaType::QString)
                list.append(item.toString());
        }
        return list;
    }
    default:
        return QStringList();
    }
}

QString sourceGroup(const AbstractDataSource *source)
{
    return sourceGroupPrefix + source->id();
}

QLatin1String modeKey(Provider::TelemetryMode mode)
{
    return QLatin1String(QMetaEnum::fromType<Provider::TelemetryMode>().valueToKey(mode));
}

} // namespace

/*!
    Ends a write to \a settings. A store that cannot be written (read-only or
    full disk) keeps the in-memory state and says so once, naming the file.
*/
void ProviderPrivate::finishWriting(QSettings *settings)
{
    settings->sync();
    if (settings->status() == QSettings::AccessError)
        qCWarning(lcAmbrix) << "Unable to write settings file" << settings->fileName();
}

/*!
    QSettings rewrites a file it could not parse with only what it understood.
    A store is read when it is opened, so keep a copy of such a file beside it
    before anything can be written.
*/
static std::unique_ptr<QSettings> keepUnreadableCopy(std::unique_ptr<QSettings> settings)
{
    if (settings->status() == QSettings::FormatError) {
        const QString copy = settings->fileName() + QStringLiteral(".unreadable");
        QFile::remove(copy);
        if (QFile::copy(settings->fileName(), copy))
            qCWarning(lcAmbrix) << "Settings file" << settings->fileName()
                                << "could not be read; kept a copy as" << copy;
    }
    return settings;
}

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

std::unique_ptr<QSettings> ProviderPrivate::openProductSettings() const
{
    QString organization = QCoreApplication::organizationName();
    if (organization.isEmpty())
        organization = QCoreApplication::organizationDomain();
    if (organization.isEmpty())
        organization = QStringLiteral("Unknown Organization");
    return keepUnreadableCopy(std::make_unique<QSettings>(organization, QStringLiteral("Ambrix.") + productId));
}

std::unique_ptr<QSettings> ProviderPrivate::openGlobalSettings()
{
    return keepUnreadableCopy(std::make_unique<QSettings>(QStringLiteral("Cadrel"), QStringLiteral("Ambrix")));
}

void ProviderPrivate::writeProductValue(const QString &key, const QVariant &value)
{
    const auto settings = openProductSettings();
    settings->beginGroup(ambrixGroup);
    settings->setValue(key, value);
    settings->endGroup();
    finishWriting(settings.get());
}

void ProviderPrivate::writeGlobalValue(const QString &key, const QVariant &value)
{
    const auto settings = openGlobalSettings();
    settings->beginGroup(ambrixGroup);
    settings->setValue(key, value);
    settings->endGroup();
    finishWriting(settings.get());
}

void ProviderPrivate::load()
{
    {
        const auto settings = openProductSettings();
        settings->beginGroup(ambrixGroup);
        lastSubmitTime = readDateTime(*settings, QStringLiteral("LastSubmission"));

        const QByteArray modeName = settings->value(QStringLiteral("StatisticsCollectionMode")).toByteArray();
        bool known = false;
        const int mode = QMetaEnum::fromType<Provider::TelemetryMode>().keyToValue(modeName.constData(), &known);
        telemetryMode = known && mode >= 0 ? Provider::TelemetryMode(mode) : Provider::NoTelemetry;

        surveyInterval = readInt(*settings, QStringLiteral("SurveyInterval"), -1);
        lastSurveyTime = readDateTime(*settings, QStringLiteral("LastSurvey"));
        completedSurveys = readStringList(*settings, QStringLiteral("CompletedSurveys"));
        startCount = std::max(0, readInt(*settings, QStringLiteral("ApplicationStartCount"), 0));
        usageTime = std::max(0, readInt(*settings, QStringLiteral("ApplicationTime"), 0));
        lastEncouragementTime = readDateTime(*settings, QStringLiteral("LastEncouragement"));
        settings->endGroup();

        // A clock set back, or a store copied from elsewhere, must not hold off
        // submissions, surveys or encouragement for years.
        const QDateTime now = QDateTime::currentDateTime();
        for (QDateTime *time : { &lastSubmitTime, &lastSurveyTime, &lastEncouragementTime }) {
            if (time->isValid() && *time > now)
                *time = now;
        }

        for (AbstractDataSource *source : std::as_const(dataSources)) {
            settings->beginGroup(sourceGroup(source));
            source->load(settings.get());
            settings->endGroup();
        }
    }

    const auto global = openGlobalSettings();
    global->beginGroup(ambrixGroup);
    const QDateTime globalLastSurvey = readDateTime(*global, QStringLiteral("LastSurvey"));
    const QDateTime globalLastEncouragement = readDateTime(*global, QStringLiteral("LastEncouragement"));
    if (globalLastSurvey.isValid() && (!lastSurveyTime.isValid() || globalLastSurvey > lastSurveyTime))
        lastSurveyTime = globalLastSurvey;
    if (globalLastEncouragement.isValid()
        && (!lastEncouragementTime.isValid() || globalLastEncouragement > lastEncouragementTime))
        lastEncouragementTime = globalLastEncouragement;
}

void ProviderPrivate::store()
{
    const auto settings = openProductSettings();
    settings->beginGroup(ambrixGroup);

    // Another instance of the application may have stored a larger total meanwhile.
    usageTime = std::max(usageTime, std::max(0, readInt(*settings, QStringLiteral("ApplicationTime"), 0)));
    const qint64 elapsed = runTimer.elapsed() / 1000;
    const qint64 total = std::min<qint64>(qint64(usageTime) + elapsed, std::numeric_limits<int>::max());
    settings->setValue(QStringLiteral("ApplicationTime"), int(total));
    usageTime = int(total);
    runTimer.restart();
    settings->endGroup();

    for (AbstractDataSource *source : std::as_const(dataSources)) {
        settings->beginGroup(sourceGroup(source));
        source->store(settings.get());
        settings->endGroup();
    }
    finishWriting(settings.get());
}

int ProviderPrivate::totalUsageSeconds() const
{
    const qint64 total = qint64(usageTime) + runTimer.elapsed() / 1000;
    return int(std::min<qint64>(total, std::numeric_limits<int>::max()));
}

bool ProviderPrivate::acceptsSource(const AbstractDataSource *source) const
{
    if (source->id().isEmpty()) {
        qCWarning(lcAmbrix) << "Skipping data source with empty name!";
        return false;
    }
    if (source->description().isEmpty()) {
        qCWarning(lcAmbrix) << "Source" << source->id() << "has no description, ignoring!";
        return false;
    }
    return true;
}

// What leaves the machine in \a mode: the payload and the audit record both ask here.
bool ProviderPrivate::reportsSource(const AbstractDataSource *source, Provider::TelemetryMode mode) const
{
    return acceptsSource(source) && source->isActive() && mode >= source->telemetryMode();
}

QByteArray ProviderPrivate::jsonData(Provider::TelemetryMode mode) const
{
    QJsonObject payload;
    if (mode != Provider::NoTelemetry) {
        // A copy: a source's data() must not be able to change the list under us.
        const QList<AbstractDataSource *> sources = dataSources;
        for (AbstractDataSource *source : sources) {
            if (!reportsSource(source, mode))
                continue;
            const QVariant value = source->data();
            const QJsonValue json = reportedJson(value);
            if (json.isUndefined()) {
                qCWarning(lcAmbrix) << "wrong type for" << source->id() << value;
                continue;
            }
            payload.insert(source->id(), json);
        }
    }
    return QJsonDocument(payload).toJson(QJsonDocument::Indented);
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
    // Targets may test values that are never submitted: no mode or activity check.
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
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { d->store(); });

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
Provider::~Provider() = default;

/*!
    The global switch shared by every application of the user, read afresh on
    every call so that a change made elsewhere takes effect at once.
*/
bool Provider::isEnabled() const
{
    const auto settings = ProviderPrivate::openGlobalSettings();
    const QVariant value = settings->value(QStringLiteral("Ambrix/Enabled"));
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    // The INI format reads a bool back as text; anything but a clear "false" keeps it on.
    return !(value.metaType().id() == QMetaType::QString
             && value.toString().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

void Provider::setEnabled(bool enabled)
{
    if (enabled == isEnabled())
        return;
    ProviderPrivate::writeGlobalValue(QStringLiteral("Enabled"), enabled);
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
    d->writeProductValue(QStringLiteral("SurveyInterval"), days);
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
    d->writeProductValue(QStringLiteral("StatisticsCollectionMode"), QString(modeKey(mode)));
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
    d->writeProductValue(QStringLiteral("ApplicationStartCount"), d->startCount);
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

    const auto settings = d->openProductSettings();
    settings->beginGroup(sourceGroup(source));
    source->load(settings.get());
    settings->endGroup();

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
