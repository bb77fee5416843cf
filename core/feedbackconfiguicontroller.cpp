// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "feedbackconfiguicontroller.h"

#include "abstractdatasource.h"
#include "translations_p.h"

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
    QMetaObject::Connection sourcesConnection;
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
    \class Ambrix::FeedbackConfigUiController
    \brief The toolkit-neutral logic behind a settings screen for the user's
    telemetry and survey choices.

    The controller lists the telemetry modes worth offering for a provider
    (telemetryModeCount entries, addressed by index), with their translated
    names, descriptions and the list of what each shares, and the three survey
    modes (surveyModeCount) with their descriptions and survey intervals.
    It never changes the provider: the screen that uses it stores the user's
    choice with Provider::setTelemetryMode() and Provider::setSurveyInterval().

    Texts are translated when they are requested, in the context
    "Ambrix::FeedbackConfigUiController"; texts that name the application use
    applicationName, and a variant without the name when it is empty.
*/

/*!
    \property Ambrix::FeedbackConfigUiController::feedbackProvider
    \brief the provider whose data sources decide which telemetry modes are
    offered; not owned, and null when none is set.
*/

/*!
    \property Ambrix::FeedbackConfigUiController::telemetryModeCount
    \brief the number of telemetry modes offered: NoTelemetry and every mode
    at which the provider had a data source when it was set (1 without a
    provider).
*/

/*!
    \property Ambrix::FeedbackConfigUiController::surveyModeCount
    \brief the number of survey modes, always 3: index 0 takes no surveys,
    1 at most one in 90 days, 2 every survey.
*/

/*!
    \property Ambrix::FeedbackConfigUiController::applicationName
    \brief the application name that the descriptions mention; starts as
    QGuiApplication::applicationDisplayName(). When it is empty, texts that
    speak of "the application" are used instead.
*/

/*!
    \property Ambrix::FeedbackConfigUiController::telemetryModes
    \brief the offered telemetry modes with their texts, one map per index.

    Each entry holds "mode" (the Provider::TelemetryMode value), "name",
    "description" and "details", as telemetryIndexToMode(),
    telemetryModeName(), telemetryModeDescription() and telemetryModeDetails()
    give them for that index. A view that binds to this property shows the
    texts of the current language, application name and data sources.
*/

/*!
    \property Ambrix::FeedbackConfigUiController::surveyModes
    \brief the survey modes with their texts, one map per index.

    Each entry holds "interval" (the survey interval in days, as
    surveyIndexToInterval() gives it) and "description".
*/

/*!
    \fn void Ambrix::FeedbackConfigUiController::textsChanged()

    Emitted when the texts the controller hands out may have changed: after
    the provider, the application name, the provider's data sources or the
    application's language changed. Views read their texts again then.
*/

/*!
    \fn void Ambrix::FeedbackConfigUiController::providerChanged()

    Emitted when a different provider is set, and with it the list of offered
    telemetry modes.
*/

/*!
    \fn void Ambrix::FeedbackConfigUiController::applicationNameChanged(const QString &applicationName)

    Emitted when the application name changes to \a applicationName.
*/

/*!
    Creates a controller without a provider, child of \a parent; the
    application name starts as the application's display name.
*/
FeedbackConfigUiController::FeedbackConfigUiController(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<FeedbackConfigUiControllerPrivate>())
{
    ensureTranslationCatalogues();
    d->applicationName = QGuiApplication::applicationDisplayName();
    followLanguageChanges(this, [this] { Q_EMIT textsChanged(); });
}

/*!
    Destroys the controller. The provider is not owned and stays.
*/
FeedbackConfigUiController::~FeedbackConfigUiController() = default;

/*!
    Returns the provider set with setFeedbackProvider(), or null when none is
    set or it has been destroyed since.
*/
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
    disconnect(d->sourcesConnection);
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
    // Sources added later appear in the details, not among the offered modes.
    if (provider)
        d->sourcesConnection = connect(provider, &Provider::dataSourcesChanged, this, &FeedbackConfigUiController::textsChanged);
    Q_EMIT providerChanged();
    Q_EMIT textsChanged();
}

/*!
    Returns the number of telemetry modes offered, at least 1 (NoTelemetry).
    Valid telemetry indexes run from 0 to this number minus one.
*/
int FeedbackConfigUiController::telemetryModeCount() const
{
    return int(d->offeredModes.size());
}

/*!
    Returns the number of survey modes: 3.
*/
int FeedbackConfigUiController::surveyModeCount() const
{
    return 3;
}

/*!
    Returns the application name that the descriptions mention.

    \sa setApplicationName()
*/
QString FeedbackConfigUiController::applicationName() const
{
    return d->applicationName;
}

/*!
    Sets the application name that the descriptions mention to \a name. An
    empty name selects the texts that speak of "the application".

    \sa applicationName()
*/
void FeedbackConfigUiController::setApplicationName(const QString &name)
{
    if (name == d->applicationName)
        return;
    d->applicationName = name;
    Q_EMIT applicationNameChanged(name);
    Q_EMIT textsChanged();
}

/*!
    Returns the offered telemetry modes with their current texts.

    \sa textsChanged()
*/
QVariantList FeedbackConfigUiController::telemetryModes() const
{
    QVariantList modes;
    for (int index = 0; index < telemetryModeCount(); ++index) {
        modes.append(QVariantMap{
                {QStringLiteral("mode"), int(telemetryIndexToMode(index))},
                {QStringLiteral("name"), telemetryModeName(index)},
                {QStringLiteral("description"), telemetryModeDescription(index)},
                {QStringLiteral("details"), telemetryModeDetails(index)},
        });
    }
    return modes;
}

/*!
    Returns the survey modes with their current texts.

    \sa textsChanged()
*/
QVariantList FeedbackConfigUiController::surveyModes() const
{
    QVariantList modes;
    for (int index = 0; index < surveyModeCount(); ++index) {
        modes.append(QVariantMap{
                {QStringLiteral("interval"), surveyIndexToInterval(index)},
                {QStringLiteral("description"), surveyModeDescription(index)},
        });
    }
    return modes;
}

/*!
    Returns the telemetry mode offered at \a index, in increasing order from
    NoTelemetry at 0. An index out of range gives Provider::NoTelemetry.

    \sa telemetryModeToIndex()
*/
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

/*!
    Returns the translated name of the mode offered at \a telemetryIndex
    (NoTelemetry's name for an index out of range).

    \sa telemetryName()
*/
QString FeedbackConfigUiController::telemetryModeName(int telemetryIndex) const
{
    return telemetryName(telemetryIndexToMode(telemetryIndex));
}

/*!
    Returns the translated description of the mode offered at
    \a telemetryIndex (NoTelemetry's for an index out of range).

    \sa telemetryDescription()
*/
QString FeedbackConfigUiController::telemetryModeDescription(int telemetryIndex) const
{
    return telemetryDescription(telemetryIndexToMode(telemetryIndex));
}

/*!
    Returns what is shared at the mode offered at \a telemetryIndex, as an
    HTML bullet list (`<ul><li>...</li></ul>`) of the descriptions of the
    provider's data sources reported there, sources of lower modes first.
    Returns an empty string for index 0 (nothing is shared), for an index out
    of range and without a provider. The descriptions are the application's
    own texts and go in as they are, so they may carry markup.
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

/*!
    Returns the translated name of \a mode, such as "Basic system
    information"; an empty string for a value that is not a mode.
*/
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

/*!
    Returns the translated description of \a mode, naming applicationName
    when it is set; an empty string for a value that is not a mode.
*/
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

/*!
    Returns the survey interval, in days, of the survey mode at \a index:
    -1 (no surveys) for 0 and for any index out of range, 90 (at most one
    survey in 90 days) for 1, and 0 (every survey) for 2. The value is what
    Provider::setSurveyInterval() takes.

    \sa surveyIntervalToIndex()
*/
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

/*!
    Returns the survey mode index for the survey interval \a interval in
    days: 0 for a negative interval (no surveys), 2 for an interval below 90,
    and 1 for 90 days or more.

    \sa surveyIndexToInterval()
*/
int FeedbackConfigUiController::surveyIntervalToIndex(int interval) const
{
    if (interval < 0)
        return 0;
    if (interval < 90)
        return 2;
    return 1;
}

/*!
    Returns the translated description of the survey mode at \a surveyIndex,
    naming applicationName when it is set; an empty string for an index
    out of range.
*/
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
