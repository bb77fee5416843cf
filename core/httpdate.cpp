// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "httpdate_p.h"

#include <QtCore/QList>

namespace Ambrix {

namespace {

// Turns an HTTP date text into a UTC QDateTime. parseHttpDate() picks one of three layouts by the
// number of space-separated parts, checks the year and passes the other parts as text to
// httpDate(), which validates them. A text that fits no layout or fails a check gives an invalid
// QDateTime.
int monthOf(const QByteArray &name)
{
    static const char *const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    for (int i = 0; i < 12; ++i) {
        if (name == months[i])
            return i + 1;
    }
    return 0;
}

QDateTime httpDate(int year, const QByteArray &month, const QByteArray &day, const QByteArray &time)
{
    bool dayOk = false;
    const QDate date(year, monthOf(month), day.toInt(&dayOk));
    const QTime clock = QTime::fromString(QString::fromLatin1(time), QStringLiteral("hh:mm:ss"));
    // An unknown month name arrives as month 0, which makes the date invalid, just as 31 February
    // does.
    if (!dayOk || !date.isValid() || !clock.isValid())
        return QDateTime();
    return QDateTime(date, clock, Qt::UTC);
}

} // namespace

QDateTime parseHttpDate(const QByteArray &text)
{
    // Merging runs of spaces keeps a padded day, as in "Nov  6", from adding an empty part to the
    // count.
    const QList<QByteArray> parts = text.simplified().split(' ');
    bool ok = false;
    if (parts.size() == 6 && parts[0].endsWith(',') && parts[5] == "GMT") {
        const int year = parts[3].toInt(&ok);
        return ok && parts[3].size() == 4 ? httpDate(year, parts[2], parts[1], parts[4]) : QDateTime();
    }
    if (parts.size() == 4 && parts[0].endsWith(',') && parts[3] == "GMT") {
        const QList<QByteArray> date = parts[1].split('-');
        if (date.size() != 3 || date[2].size() != 2)
            return QDateTime();
        int year = date[2].toInt(&ok);
        if (!ok)
            return QDateTime();
        // A two-digit year more than fifty years ahead lies in the past century.
        year += 2000;
        // With a current year of 2026 the limit is 2076: 94 becomes 2094 and then 1994, while 76
        // stays 2076.
        if (year > QDate::currentDate().year() + 50)
            year -= 100;
        return httpDate(year, date[1], date[0], parts[2]);
    }
    if (parts.size() == 5) {
        const int year = parts[4].toInt(&ok);
        return ok && parts[4].size() == 4 ? httpDate(year, parts[1], parts[2], parts[3]) : QDateTime();
    }
    return QDateTime();
}

} // namespace Ambrix
