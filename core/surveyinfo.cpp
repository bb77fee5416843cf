// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "surveyinfo.h"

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

SurveyInfo::SurveyInfo()
    : d(new SurveyInfoData)
{
}

SurveyInfo::SurveyInfo(const SurveyInfo &) = default;
SurveyInfo::SurveyInfo(SurveyInfo &&) noexcept = default;
SurveyInfo::~SurveyInfo() = default;
SurveyInfo &SurveyInfo::operator=(const SurveyInfo &) = default;
SurveyInfo &SurveyInfo::operator=(SurveyInfo &&) noexcept = default;

/*!
    A survey is valid when it has an identifier and an address.
*/
bool SurveyInfo::isValid() const
{
    return !d->uuid.isNull() && d->url.isValid();
}

QUuid SurveyInfo::uuid() const
{
    return d->uuid;
}

void SurveyInfo::setUuid(const QUuid &id)
{
    d->uuid = id;
}

QUrl SurveyInfo::url() const
{
    return d->url;
}

void SurveyInfo::setUrl(const QUrl &url)
{
    d->url = url;
}

QString SurveyInfo::target() const
{
    return d->target;
}

void SurveyInfo::setTarget(const QString &target)
{
    d->target = target;
}

/*!
    Reads one element of a server reply's "surveys" array. Missing members,
    and members that are not strings, read as empty.
*/
SurveyInfo SurveyInfo::fromJson(const QJsonObject &obj)
{
    SurveyInfo survey;
    survey.setUuid(QUuid::fromString(obj.value(QLatin1String("uuid")).toString()));
    survey.setUrl(QUrl(obj.value(QLatin1String("url")).toString(), QUrl::TolerantMode));
    survey.setTarget(obj.value(QLatin1String("target")).toString());
    return survey;
}
