// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "feedbackconfiguicontroller.h"

#include "abstractdatasource.h"

#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>

#include <algorithm>

using namespace Ambrix;

namespace Ambrix {

class FeedbackConfigUiControllerPrivate
{
public:
    // Guarded so that a provider destroyed before its screen is never read.
    QPointer<Provider> provider;
    QList<Provider::TelemetryMode> offeredModes;
    QString applicationName;
};

} // namespace Ambrix

static const Provider::TelemetryMode allModes[] = {
    Provider::NoTelemetry,
    Provider::BasicSystemInformation,
    Provider::BasicUsageStatistics,
    Provider::DetailedSystemInformation,
    Provider::DetailedUsageStatistics,
};

/*!
    Creates a controller without a provider; the application name starts as
    the application's display name.
*/
FeedbackConfigUiController::FeedbackConfigUiController(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<FeedbackConfigUiControllerPrivate>())
{
    d->applicationName = QGuiApplication::applicationDisplayName();
}

FeedbackConfigUiController::~FeedbackConfigUiController() = default;

Provider *FeedbackConfigUiController::feedbackProvider() const
{
    return d->provider;
}

/*!
    Offers NoTelemetry and every mode at which \a provider has a data source,
    as they are now; sources added later count only when a provider is set
    again. The provider is not owned. A null provider offers NoTelemetry only.
*/
void FeedbackConfigUiController::setFeedbackProvider(Provider *provider)
{
    if (provider == d->provider)
        return;
    d->provider = provider;

    QList<Provider::TelemetryMode> used{Provider::NoTelemetry};
    if (provider) {
        const QList<AbstractDataSource *> sources = provider->dataSources();
        for (const AbstractDataSource *source : sources)
            used.append(source->telemetryMode());
    }
    d->offeredModes.clear();
    for (Provider::TelemetryMode mode : allModes) {
        if (used.contains(mode))
            d->offeredModes.append(mode);
    }
    Q_EMIT providerChanged();
}

int FeedbackConfigUiController::telemetryModeCount() const
{
    return int(d->offeredModes.size());
}

int FeedbackConfigUiController::surveyModeCount() const
{
    return 3;
}

QString FeedbackConfigUiController::applicationName() const
{
    return d->applicationName;
}

void FeedbackConfigUiController::setApplicationName(const QString &name)
{
    if (name == d->applicationName)
        return;
    d->applicationName = name;
    Q_EMIT applicationNameChanged(name);
}

Provider::TelemetryMode FeedbackConfigUiController::telemetryIndexToMode(int index) const
{
    if (index < 0 || index >= d->offeredModes.size())
        return Provider::NoTelemetry;
    return d->offeredModes.at(index);
}

/*!
    Returns the position of \a mode, or of the next higher offered mode when
    \a mode is not offered; 0 when no offered mode is as high.
*/
int FeedbackConfigUiController::telemetryModeToIndex(Provider::TelemetryMode mode) const
{
    const auto it = std::lower_bound(d->offeredModes.cbegin(), d->offeredModes.cend(), mode);
    if (it == d->offeredModes.cend())
        return 0;
    return int(std::distance(d->offeredModes.cbegin(), it));
}

QString FeedbackConfigUiController::telemetryModeName(int telemetryIndex) const
{
    return telemetryName(telemetryIndexToMode(telemetryIndex));
}

QString FeedbackConfigUiController::telemetryModeDescription(int telemetryIndex) const
{
    return telemetryDescription(telemetryIndexToMode(telemetryIndex));
}

/*!
    Returns an HTML list of the descriptions of everything shared at
    \a telemetryIndex, lower modes first. The descriptions are the
    application's own texts and go in as they are.
*/
QString FeedbackConfigUiController::telemetryModeDetails(int telemetryIndex) const
{
    if (telemetryIndex <= 0 || telemetryIndex >= d->offeredModes.size() || !d->provider)
        return QString();

    QList<AbstractDataSource *> sources = d->provider->dataSources();
    std::stable_sort(sources.begin(), sources.end(),
                     [](const AbstractDataSource *a, const AbstractDataSource *b) {
                         return a->telemetryMode() < b->telemetryMode();
                     });

    QString details = QStringLiteral("<ul>");
    for (const AbstractDataSource *source : std::as_const(sources)) {
        if (telemetryModeToIndex(source->telemetryMode()) > telemetryIndex)
            continue;
        const QString description = source->description();
        if (description.isEmpty())
            continue;
        details += QLatin1String("<li>") + description + QLatin1String("</li>");
    }
    details += QLatin1String("</ul>");
    return details;
}

QString FeedbackConfigUiController::telemetryName(Provider::TelemetryMode mode) const
{
    switch (mode) {
    case Provider::NoTelemetry:
        return tr("Disabled");
    case Provider::BasicSystemInformation:
        return tr("Basic system information");
    case Provider::BasicUsageStatistics:
        return tr("Basic system information and usage statistics");
    case Provider::DetailedSystemInformation:
        return tr("Detailed system information and basic usage statistics");
    case Provider::DetailedUsageStatistics:
        return tr("Detailed system information and usage statistics");
    }
    return QString();
}

QString FeedbackConfigUiController::telemetryDescription(Provider::TelemetryMode mode) const
{
    const QString &name = d->applicationName;
    if (name.isEmpty()) {
        switch (mode) {
        case Provider::NoTelemetry:
            return tr("Don't share anything");
        case Provider::BasicSystemInformation:
            return tr("Share basic system information such as the version of the application and the operating system");
        case Provider::BasicUsageStatistics:
            return tr("Share basic system information and basic statistics on how often you use the application");
        case Provider::DetailedSystemInformation:
            return tr("Share basic statistics on how often you use the application, as well as more detailed information about your system");
        case Provider::DetailedUsageStatistics:
            return tr("Share detailed system information and statistics on how often individual features of the application are used.");
        }
        return QString();
    }

    switch (mode) {
    case Provider::NoTelemetry:
        return tr("Don't share anything");
    case Provider::BasicSystemInformation:
        // The doubled word is fixed in the English catalogue; the source text is the catalogue's key.
        return tr("Share basic system information such as the version of %1 and and the operating system").arg(name);
    case Provider::BasicUsageStatistics:
        return tr("Share basic system information and basic statistics on how often you use %1").arg(name);
    case Provider::DetailedSystemInformation:
        return tr("Share basic statistics on how often you use %1, as well as more detailed information about your system").arg(name);
    case Provider::DetailedUsageStatistics:
        return tr("Share detailed system information and statistics on how often individual features of %1 are used.").arg(name);
    }
    return QString();
}

int FeedbackConfigUiController::surveyIndexToInterval(int index) const
{
    switch (index) {
    case 1:
        return 90;
    case 2:
        return 0;
    default:
        return -1;
    }
}

int FeedbackConfigUiController::surveyIntervalToIndex(int interval) const
{
    if (interval < 0)
        return 0;
    if (interval < 90)
        return 2;
    return 1;
}

QString FeedbackConfigUiController::surveyModeDescription(int surveyIndex) const
{
    const QString &name = d->applicationName;
    if (name.isEmpty()) {
        switch (surveyIndex) {
        case 0:
            return tr("Don't participate in usability surveys");
        case 1:
            return tr("Participate in surveys about the application not more than four times a year");
        case 2:
            return tr("Participate in surveys about the application whenever one is available (they can be deferred or skipped)");
        default:
            return QString();
        }
    }

    switch (surveyIndex) {
    case 0:
        return tr("Don't participate in usability surveys about %1").arg(name);
    case 1:
        return tr("Participate in surveys about %1 not more than four times a year").arg(name);
    case 2:
        return tr("Participate in surveys about %1 whenever one is available (they can be deferred or skipped)").arg(name);
    default:
        return QString();
    }
}
