// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider.h"

#include "abstractdatasource.h"
#include "report_p.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

using namespace Ambrix;

/*!
    Returns the machine-readable list of everything this application can
    report, for a privacy notice or a store listing, and for reviewers to
    compare between releases. The object has the members:

    - "manifestVersion": 1; raised only when a member changes meaning.
    - "productIdentifier": the product identifier.
    - "sources": one object per registered data source that has an id and a
      description (the provider never reports another; each one without is
      skipped with the same warning as in the payload), in registration
      order, with "id" (the member name in the payload), "name" and
      "description" (translated into the current language), "telemetryMode"
      (the key name of the lowest mode in which it is sent, such as
      "BasicUsageStatistics") and, when the source declares them with
      AbstractDataSource::setFields(), "fields": the names of the members of
      its value.

    Whether a source is active and which mode the user chose are left out:
    the manifest says what the application may send, not what this user
    sends. No source's data() is called.
*/
QJsonObject Provider::privacyManifest() const
{
    QJsonArray sources;
    for (const AbstractDataSource *source : dataSources()) {
        if (!acceptsSource(source))
            continue;
        QJsonObject entry{
            { QLatin1String("id"), source->id() },
            { QLatin1String("name"), source->name() },
            { QLatin1String("description"), source->description() },
            { QLatin1String("telemetryMode"), modeKey(source->telemetryMode()) },
        };
        const QStringList fields = source->fields();
        if (!fields.isEmpty())
            entry.insert(QLatin1String("fields"), QJsonArray::fromStringList(fields));
        sources.append(entry);
    }
    return QJsonObject{
        { QLatin1String("manifestVersion"), 1 },
        { QLatin1String("productIdentifier"), productIdentifier() },
        { QLatin1String("sources"), sources },
    };
}
