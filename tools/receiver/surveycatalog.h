// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_RECEIVER_SURVEYCATALOG_H
#define AMBRIX_RECEIVER_SURVEYCATALOG_H

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

namespace Ambrix {

// The surveys the receiver announces, read from a JSON file and checked the
// way the library reads them: each has a uuid and a url, no uuid repeats, and
// every target parses.
class SurveyCatalog
{
public:
    // Reads and checks \a fileName; on failure the catalog keeps what it held.
    bool load(const QString &fileName);

    QJsonArray surveys() const { return m_surveys; }
    QString errorString() const { return m_error; }

    // One line per survey saying whether it is meant for the installation
    // that reported \a payload.
    QStringList describeFor(const QJsonObject &payload) const;

private:
    QJsonArray m_surveys;
    QString m_error;
};

} // namespace Ambrix

#endif
