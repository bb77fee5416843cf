// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_SURVEYINFO_H
#define AMBRIX_SURVEYINFO_H

#include <AmbrixCore/ambrixcore_export.h>

#include <QtCore/QMetaType>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

// A small value type whose fields live in a shared private block: a setter detaches the block
// before writing, so copies made earlier keep their values. fromJson() reports no error of its
// own, so its result has to be tested with isValid().
QT_BEGIN_NAMESPACE
class QJsonObject;
QT_END_NAMESPACE

namespace Ambrix {

// Incomplete here, so the destructor and the copy and move members are defaulted in the .cpp,
// where the type is complete.
class SurveyInfoData;

class AMBRIXCORE_EXPORT SurveyInfo
{
    Q_GADGET
    Q_PROPERTY(bool isValid READ isValid)
    Q_PROPERTY(QUrl url READ url)
    Q_PROPERTY(QString target READ target)
    Q_PROPERTY(QUuid uuid READ uuid)

public:
    SurveyInfo();
    SurveyInfo(const SurveyInfo &other);
    SurveyInfo(SurveyInfo &&other) noexcept;
    ~SurveyInfo();
    SurveyInfo &operator=(const SurveyInfo &other);
    SurveyInfo &operator=(SurveyInfo &&other) noexcept;

    void swap(SurveyInfo &other) noexcept { d.swap(other.d); }

    bool isValid() const;

    QUuid uuid() const;
    void setUuid(const QUuid &id);

    QUrl url() const;
    void setUrl(const QUrl &url);

    QString target() const;
    void setTarget(const QString &target);

    static SurveyInfo fromJson(const QJsonObject &obj);

private:
    QSharedDataPointer<SurveyInfoData> d;
};

} // namespace Ambrix

Q_DECLARE_SHARED(Ambrix::SurveyInfo)
Q_DECLARE_METATYPE(Ambrix::SurveyInfo)

#endif
