// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "surveyinfo.h"

#include "submissionprotocol_p.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

namespace Ambrix {

class SurveyInfoData : public QSharedData
{
public:
    QUuid uuid;
    QUrl url;
    QString target;
};

} // namespace Ambrix

using namespace Ambrix;

namespace {

// Provider's signals and slots only name the type (its header declares it
// incomplete), so queued connections, string-based connections and QML find
// it by name: register that name as soon as the library is loaded.
void registerSurveyInfoType()
{
    qRegisterMetaType<Ambrix::SurveyInfo>();
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerSurveyInfoType)

/*!
    \class Ambrix::SurveyInfo
    \brief One survey that the feedback server announces: its identifier, the
    address to open and the target expression that says who is asked.

    The provider reads surveys from the server's reply (fromJson()) and
    announces the one it selects with Provider::surveyAvailable(); the
    application opens url() and reports the survey done with
    Provider::surveyCompleted(). SurveyInfo is implicitly shared: copies are
    cheap and detach on change. It is registered with the meta-object system,
    so it travels through queued connections and into QML, where its
    properties are readable.
*/

/*!
    \property Ambrix::SurveyInfo::isValid
    \brief whether the survey has an identifier and an http or https address
    with a host; only valid surveys are offered.
*/

/*!
    \property Ambrix::SurveyInfo::url
    \brief the address that the user opens to take part.
*/

/*!
    \property Ambrix::SurveyInfo::target
    \brief the target expression, such as `startCount.value >= 5`; empty
    when every installation is meant.
*/

/*!
    \property Ambrix::SurveyInfo::uuid
    \brief the survey's identifier, by which a completed survey is remembered.
*/

/*!
    Creates an invalid survey: null identifier, empty address and target.
*/
SurveyInfo::SurveyInfo()
    : d(new SurveyInfoData)
{
}

/*!
    Creates a copy of \a other, sharing its data.
*/
SurveyInfo::SurveyInfo(const SurveyInfo &) = default;
/*!
    Creates a survey that takes over the data of \a other.
*/
SurveyInfo::SurveyInfo(SurveyInfo &&) noexcept = default;
/*!
    Destroys the survey.
*/
SurveyInfo::~SurveyInfo() = default;
/*!
    Makes this survey share the data of \a other, and returns it.
*/
SurveyInfo &SurveyInfo::operator=(const SurveyInfo &) = default;
/*!
    Makes this survey take over the data of \a other, and returns it.
*/

SurveyInfo &SurveyInfo::operator=(SurveyInfo &&) noexcept = default;

/*!
    Returns whether the survey has an identifier and a valid address. Only a
    valid survey is offered to the user.
*/
bool SurveyInfo::isValid() const
{
    // The address goes to the desktop's opener: never a local file or a program's scheme.
    const QString scheme = d->url.scheme();
    return !d->uuid.isNull() && d->url.isValid() && !d->url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

/*!
    \fn void Ambrix::SurveyInfo::swap(SurveyInfo &other)

    Swaps this survey with \a other. This operation is very fast and never
    fails.
*/

/*!
    Returns the survey's identifier, or a null QUuid when there is none.

    \sa setUuid()
*/
QUuid SurveyInfo::uuid() const
{
    return d->uuid;
}

/*!
    Sets the survey's identifier to \a id.

    \sa uuid()
*/
void SurveyInfo::setUuid(const QUuid &id)
{
    d->uuid = id;
}

/*!
    Returns the address that the user opens to take part in the survey.

    \sa setUrl()
*/
QUrl SurveyInfo::url() const
{
    return d->url;
}

/*!
    Sets the survey's address to \a url.

    \sa url()
*/
void SurveyInfo::setUrl(const QUrl &url)
{
    d->url = url;
}

/*!
    Returns the survey's target expression, or an empty string when every
    installation is meant. The expression language is described in
    docs/survey-targets.md.

    \sa setTarget()
*/
QString SurveyInfo::target() const
{
    return d->target;
}

/*!
    Sets the survey's target expression to \a target.

    \sa target()
*/
void SurveyInfo::setTarget(const QString &target)
{
    d->target = target;
}

/*!
    Reads \a obj, one element of a server reply's "surveys" array: the
    members "uuid", "url" and "target". Missing members, and members that are
    not strings, read as empty, which leaves the survey invalid when the
    identifier or the address is missing.
*/
SurveyInfo SurveyInfo::fromJson(const QJsonObject &obj)
{
    SurveyInfo survey;
    survey.setUuid(QUuid::fromString(obj.value(SubmissionProtocol::surveyUuidMember).toString()));
    survey.setUrl(QUrl(obj.value(SubmissionProtocol::surveyUrlMember).toString(), QUrl::TolerantMode));
    survey.setTarget(obj.value(SubmissionProtocol::surveyTargetMember).toString());
    return survey;
}
