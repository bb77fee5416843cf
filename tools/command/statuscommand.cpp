// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "command_p.h"

#include "auditlog_p.h"
#include "report_p.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace Ambrix;

namespace AmbrixCommand {

namespace {

// Gathers the switch state and the products, then prints them as aligned text or as one JSON
// object. runStatus names unreadable stores on the error stream in both modes; the text form then
// leaves them out, while the JSON form lists them in an array of their own. Both forms take the
// audit record count from auditRecordCount, whose -1 each of them has to handle. The option name
// is a shared constant, so that its declaration and its lookup cannot drift apart.
const QString jsonOptionName = QStringLiteral("json");

// A negative number turns surveys off, zero sets no limit, and a positive one is a minimum
// distance in days: -1 gives "no surveys", 0 "every survey", 1 the singular form and 90 "at most
// one survey in 90 days".
QString surveyIntervalText(int days)
{
    if (days < 0)
        return QStringLiteral("no surveys");
    if (days == 0)
        return QStringLiteral("every survey");
    return days == 1 ? QStringLiteral("at most one survey a day")
                     : QStringLiteral("at most one survey in %1 days").arg(days);
}

// Hours are not folded into days. Once there are hours, the minutes are shown even when they are
// zero: 3605 gives "1 h 0 min 5 s", 65 gives "1 min 5 s" and 0 gives "0 s".
QString durationText(int seconds)
{
    const int hours = seconds / 3600;
    // Groups from the left: 7384 / 60 is 123, and 123 % 60 leaves the 3 minutes beyond 2 full
    // hours.
    const int minutes = seconds / 60 % 60;
    QString text;
    if (hours > 0)
        text += QStringLiteral("%1 h ").arg(hours);
    if (hours > 0 || minutes > 0)
        text += QStringLiteral("%1 min ").arg(minutes);
    return text + QStringLiteral("%1 s").arg(seconds % 60);
}

// How many records the product's audit log holds; -1 when it has none
// recorded or its directory is gone.
int auditRecordCount(const Product &product)
{
    const QString directory = product.values.auditDirectory;
    // The empty path needs its own test: QDir takes it as the working directory, which would pass
    // the test for existence.
    if (directory.isEmpty() || !QDir(directory).exists())
        return -1;
    return int(AuditLog::list(directory).size());
}

// Expects the count that auditRecordCount gave for the same product. Its -1 stands for two cases,
// which the recorded directory tells apart here.
QString auditText(const Product &product, int count)
{
    const QString directory = product.values.auditDirectory;
    if (directory.isEmpty())
        return QStringLiteral("none written");
    if (count < 0)
        return QStringLiteral("none (%1 does not exist)").arg(directory);
    // The count is filled in first. The other way round, a directory name containing "%2" would be
    // taken as a marker by the second arg().
    return QStringLiteral("%1 in %2").arg(count).arg(directory);
}

void printText(QTextStream &out, const SwitchState &state, const QList<Product> &products)
{
    out << "Ambrix is " << (state.enabled ? "on" : "off") << " for this user";
    switch (state.origin) {
    case SwitchState::User:
        out << " (set in " << state.fileName << ")";
        break;
    case SwitchState::System:
        out << " (the system-wide default, set in " << state.fileName << ")";
        break;
    case SwitchState::Default:
        out << " (nobody has switched it)";
        break;
    }
    out << (state.enabled ? ".\n" : ": no application submits data or offers surveys.\n");

    // Counts the products printed instead of asking whether the list is empty, so that the closing
    // line also appears when there are stores but none could be read.
    int readable = 0;
    for (const Product &product : products) {
        if (!product.readable)
            continue;
        ++readable;
        const SettingsStore::ProductValues &values = product.values;
        out << '\n' << product.store.productId << " (" << product.store.organization << ")\n";
        out << "  Telemetry mode:   " << modeKey(values.telemetryMode) << '\n';
        out << "  Survey interval:  " << values.surveyInterval << " (" << surveyIntervalText(values.surveyInterval)
            << ")\n";
        out << "  Starts:           " << values.startCount << '\n';
        out << "  Usage time:       " << durationText(values.usageTime) << '\n';
        out << "  Last submission:  " << timeText(values.lastSubmission) << '\n';
        out << "  Last survey:      " << timeText(values.lastSurvey) << '\n';
        out << "  Audit records:    " << auditText(product, auditRecordCount(product)) << '\n';
        out << "  Settings:         " << product.store.fileName << '\n';
    }
    if (readable == 0)
        out << "\nNo Ambrix application of this user has stored its settings yet.\n";
}

// Readable and unreadable stores go into separate arrays, so that a script cannot mistake the
// values of a failed read for settings. Facts that are not known are null instead of being left
// out, which keeps the set of members the same.
QJsonObject statusJson(const SwitchState &state, const QList<Product> &products)
{
    QJsonArray productArray;
    QJsonArray unreadable;
    for (const Product &product : products) {
        if (!product.readable) {
            unreadable.append(QJsonObject{ { QLatin1String("settingsFile"), product.store.fileName },
                                           { QLatin1String("organization"), product.store.organization },
                                           { QLatin1String("productIdentifier"), product.store.productId },
                                           { QLatin1String("problem"), product.problem } });
            continue;
        }
        const SettingsStore::ProductValues &values = product.values;
        // The object below turns -1 into 0. A recorded directory that is gone therefore shows as 0
        // records next to its path, and one never recorded as 0 records next to null.
        const int records = auditRecordCount(product);
        productArray.append(QJsonObject{
            { QLatin1String("productIdentifier"), product.store.productId },
            { QLatin1String("organization"), product.store.organization },
            { QLatin1String("telemetryMode"), modeKey(values.telemetryMode) },
            { QLatin1String("surveyInterval"), values.surveyInterval },
            { QLatin1String("startCount"), values.startCount },
            { QLatin1String("usageTime"), values.usageTime },
            { QLatin1String("lastSubmission"), timeJson(values.lastSubmission) },
            { QLatin1String("lastSurvey"), timeJson(values.lastSurvey) },
            { QLatin1String("auditRecords"), std::max(records, 0) },
            { QLatin1String("auditDirectory"), values.auditDirectory.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                             : QJsonValue(values.auditDirectory) },
            { QLatin1String("settingsFile"), product.store.fileName },
        });
    }
    // Null and the file name are both wrapped in QJsonValue, because the conditional operator
    // needs one common type for its two branches.
    return QJsonObject{
        { QLatin1String("enabled"), state.enabled },
        { QLatin1String("enabledSetIn"), state.originName() },
        { QLatin1String("switchFile"), state.fileName.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                : QJsonValue(state.fileName) },
        { QLatin1String("products"), productArray },
        { QLatin1String("unreadable"), unreadable },
    };
}

int runStatus(const QCommandLineParser &parser, Output &output)
{
    const SwitchState state = readSwitch();
    const QList<Product> products = readProducts();
    // Problems go to the error stream even with --json, so that the output stream carries nothing
    // but the JSON object.
    for (const Product &product : products) {
        if (!product.readable)
            output.error() << "skipped " << product.store.fileName << ": " << product.problem << '\n';
    }
    if (parser.isSet(jsonOptionName))
        output.out() << QJsonDocument(statusJson(state, products)).toJson(QJsonDocument::Indented);
    else
        printText(output.out(), state, products);
    // Skipped stores do not change the exit code; a script has to look at "unreadable" to notice
    // them.
    return Success;
}

} // namespace

// Uses a constant that is built during static initialisation, so call it only once main() has
// started.
Command statusCommand()
{
    Command command;
    command.name = QStringLiteral("status");
    command.summary = QStringLiteral("Show the switch and what every Ambrix application of this user is set to share.");
    command.description = QStringLiteral(
        "Shows whether the switch shared by every Ambrix application of this user is on, and which file "
        "decides it: the user's own choice or the system-wide default. Then, for every application of this "
        "user that has stored its settings: its product identifier and organisation, the telemetry mode and "
        "survey interval the user chose, how often and how long it was used, when it last submitted and last "
        "took a survey, and how many audit records it keeps.\n\n"
        "A settings file that cannot be read is named on standard error and skipped; nothing is changed. "
        "With --json the same facts are printed as one JSON object for scripts, with the member names of the "
        "payload and the privacy manifest (\"productIdentifier\", \"telemetryMode\" and so on).");
    command.options = {
        QCommandLineOption(jsonOptionName, QStringLiteral("Print one JSON object instead of text.")),
    };
    command.run = runStatus;
    return command;
}

} // namespace AmbrixCommand
