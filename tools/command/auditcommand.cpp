// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "command_p.h"

#include "auditlog_p.h"
#include "report_p.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cstdio>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

using namespace Ambrix;

namespace AmbrixCommand {

namespace {

// Implements the three "audit" commands, which list, print and delete the records kept of past
// submissions. auditCommands() describes them and ties each to its run function, which the command
// runner calls once the arguments are parsed and counted. Every run function reads the products
// afresh, picks its product and asks AuditLog for the record keys, which are times. runShow() and
// runClear() share productWithRecords() for this, while runList() also works without a product.
// Results go to output.out(), problems to output.error(), and the return value is the exit code.
const QString jsonOptionName = QStringLiteral("json");
const QString fullOptionName = QStringLiteral("full");
const QString yesOptionName = QStringLiteral("yes");
const QString latestName = QStringLiteral("latest");

// Lets runClear() find out whether there is somebody to ask.
bool inputIsTerminal()
{
#if defined(Q_OS_UNIX)
    return ::isatty(STDIN_FILENO) == 1;
#elif defined(Q_OS_WIN)
    return ::_isatty(_fileno(stdin)) != 0;
#else
    // On a platform without a known check the answer is no, so "audit clear" insists on --yes
    // there.
    return false;
#endif
}

// The product named on the command line and its audit directory; reports
// why there is none.
const Product *productWithRecords(const QList<Product> &products, const QString &name, Output &output,
                                  QList<QDateTime> *keys, int *exitCode)
{
    // The pointer returned leads into the caller's list, so the caller has to keep that list alive
    // for as long as it uses the product.
    const Product *product = findProduct(products, name, output, exitCode);
    if (!product)
        return nullptr;
    if (product->values.auditDirectory.isEmpty()) {
        output.error() << product->store.productId << " has written no audit record\n";
        *exitCode = NotFound;
        return nullptr;
    }
    *keys = AuditLog::keys(product->values.auditDirectory);
    // A known directory without records counts as not found too, with its own message that names
    // the directory.
    if (keys->isEmpty()) {
        output.error() << product->store.productId << " has no audit record in " << product->values.auditDirectory
                       << '\n';
        *exitCode = NotFound;
        return nullptr;
    }
    // From here on the caller has at least one key, which runShow() relies on when it takes the
    // first.
    return product;
}

// Without a product name, an unreadable product is reported and passed over so that the others are
// still listed. With a name, a failed lookup ends the command with the code findProduct() set.
int runList(const QCommandLineParser &parser, Output &output)
{
    // The list below holds pointers into this one, so it must stay alive and unchanged until the
    // end of the function.
    const QList<Product> all = readProducts();
    QList<const Product *> products;
    if (!parser.positionalArguments().isEmpty()) {
        int exitCode = Success;
        const Product *product = findProduct(all, parser.positionalArguments().constFirst(), output, &exitCode);
        if (!product)
            return exitCode;
        products.append(product);
    } else {
        for (const Product &product : all) {
            if (product.readable)
                products.append(&product);
            else
                output.error() << "skipped " << product.store.fileName << ": " << product.problem << '\n';
        }
    }

    const bool json = parser.isSet(jsonOptionName);
    QJsonArray listed;
    int total = 0;
    for (const Product *product : std::as_const(products)) {
        const QString directory = product->values.auditDirectory;
        // A product without an audit directory counts as having no keys, so that no lookup is made
        // with an empty path.
        const QList<QDateTime> keys = directory.isEmpty() ? QList<QDateTime>() : AuditLog::keys(directory);
        total += int(keys.size());
        if (json) {
            QJsonArray records;
            for (const QDateTime &key : keys)
                records.append(QJsonObject{ { QLatin1String("record"), AuditLog::recordName(key) },
                                            { QLatin1String("time"), timeJson(key) } });
            // JSON output keeps a product without records, with an empty "records" array and a
            // null directory if it has none. The text output leaves such a product out.
            listed.append(QJsonObject{
                { QLatin1String("productIdentifier"), product->store.productId },
                { QLatin1String("organization"), product->store.organization },
                { QLatin1String("auditDirectory"), directory.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                       : QJsonValue(directory) },
                { QLatin1String("records"), records },
            });
            continue;
        }
        if (keys.isEmpty())
            continue;
        QTextStream &out = output.out();
        out << product->store.productId << " (" << product->store.organization << "): " << keys.size()
            << (keys.size() == 1 ? " record in " : " records in ") << directory << '\n';
        for (const QDateTime &key : keys)
            out << "  " << AuditLog::recordName(key) << "  " << timeText(key) << '\n';
    }
    // Printed even if no product was listed, so a script gets a valid document, in that case an
    // empty array.
    if (json)
        output.out() << QJsonDocument(listed).toJson(QJsonDocument::Indented);
    // The exit code is the same for both formats; the message is left out for JSON, where the
    // empty arrays already say it.
    if (total == 0) {
        if (!json)
            output.error() << "no audit records\n";
        return NotFound;
    }
    return Success;
}

// Taking the first argument needs no check here: PRODUCT is declared as required, and runCommand()
// turns down a call without it.
int runShow(const QCommandLineParser &parser, Output &output)
{
    const QStringList arguments = parser.positionalArguments();
    int exitCode = Success;
    QList<QDateTime> keys;
    // Kept in a local variable because the product pointer below leads into it.
    const QList<Product> products = readProducts();
    const Product *product = productWithRecords(products, arguments.constFirst(), output, &keys, &exitCode);
    if (!product)
        return exitCode;
    const QString directory = product->values.auditDirectory;

    const QString wanted = arguments.size() > 1 ? arguments.at(1) : latestName;
    // "latest" is simply the first key, which depends on AuditLog::keys() returning the newest
    // first.
    QDateTime key = keys.constFirst();
    if (wanted != latestName) {
        // Two spellings are tried in turn, the record name as the list prints it and then an ISO
        // time. Text that fits neither is a usage error, whereas a well-formed time without a
        // record is reported as not found below.
        key = AuditLog::keyOfRecordName(wanted);
        if (!key.isValid())
            key = QDateTime::fromString(wanted, Qt::ISODateWithMs);
        if (!key.isValid()) {
            output.error() << "\"" << wanted << "\" names no record: write it as \"ambrix audit list\" does "
                           << "(yyyyMMdd-hhmmss), as yyyy-MM-ddThh:mm:ss, or \"latest\"\n";
            return Failure;
        }
        // An ISO time may carry a Z or an offset. Records are named after local time, so the key
        // is converted before a record name and a file path are made from it.
        key = key.toLocalTime();
        if (!keys.contains(key)) {
            output.error() << product->store.productId << " has no record " << AuditLog::recordName(key) << " in "
                           << directory << '\n';
            return NotFound;
        }
    }

    QList<AuditLog::Entry> entries;
    QString error;
    bool isRecord = false;
    // Two failures are kept apart: read() returning false means the file could not be read and
    // fills the error text, while isRecord staying false means it was read but holds no JSON
    // object.
    if (!AuditLog::read(directory, key, &entries, &error, &isRecord)) {
        output.error() << "cannot read " << AuditLog::filePath(directory, key) << ": " << error << '\n';
        return Failure;
    }
    if (!isRecord) {
        output.error() << AuditLog::filePath(directory, key) << " is not an audit record (no JSON object)\n";
        return Failure;
    }

    // Both output forms below take a list of ReportedSource, so the entries are first brought into
    // that shape.
    QList<ReportedSource> report;
    for (const AuditLog::Entry &entry : std::as_const(entries)) {
        ReportedSource source;
        source.id = entry.sourceId;
        source.description = entry.description;
        // A negative mode stands for no usable value in the record and becomes NoTelemetry, so
        // that no negative number is cast to the enum.
        source.mode = entry.mode >= 0 ? Provider::TelemetryMode(entry.mode) : Provider::NoTelemetry;
        source.data = entry.data;
        report.append(source);
    }
    output.out() << (parser.isSet(fullOptionName) ? AuditLog::serialize(report) : payloadDocument(report));
    return Success;
}

// Deletes after a confirmation, given either by --yes or by an answer on the terminal. Refusing to
// run unasked in a script is a Failure, while a "no" from the user returns NotFound, as does
// having nothing to delete.
int runClear(const QCommandLineParser &parser, Output &output)
{
    int exitCode = Success;
    QList<QDateTime> keys;
    const QList<Product> products = readProducts();
    const Product *product =
        productWithRecords(products, parser.positionalArguments().constFirst(), output, &keys, &exitCode);
    if (!product)
        return exitCode;
    const QString directory = product->values.auditDirectory;
    // One phrase serves the refusal, the question and the final message, such as "1 audit record
    // of X in DIR" or "3 audit records of X in DIR". The three texts go into a single arg() call,
    // so a percent sign followed by a digit in a name or path is not taken for a placeholder.
    const QString what = QStringLiteral("%1 audit record%2 of %3 in %4")
                             .arg(keys.size())
                             .arg(keys.size() == 1 ? QString() : QStringLiteral("s"), product->store.productId,
                                  directory);

    if (!parser.isSet(yesOptionName)) {
        if (!inputIsTerminal()) {
            output.error() << "not deleting the " << what
                           << " without a confirmation: standard input is not a terminal; add --yes\n";
            return Failure;
        }
        // The question goes to standard error, which keeps standard output for results. It ends
        // without a newline and the stream is buffered, so it has to be flushed before the program
        // waits for input.
        output.detail() << "Delete the " << what << "? [y/N] ";
        output.detail().flush();
        QTextStream input(stdin);
        const QString answer = input.readLine().trimmed().toLower();
        // Anything but "y" or "yes", in either case, means no. That includes an empty line and the
        // end of input.
        if (answer != QLatin1String("y") && answer != QLatin1String("yes")) {
            output.out() << "Nothing deleted.\n";
            return NotFound;
        }
    }

    const int deleted = AuditLog::removeAll(directory);
    // The directory is read again so that success rests on what is still there and not on the
    // number of deletions.
    const qsizetype left = AuditLog::keys(directory).size();
    if (left > 0) {
        output.error() << "deleted " << deleted << " but could not delete " << left << " record"
                       << (left == 1 ? "" : "s") << " in " << directory << '\n';
        return Failure;
    }
    output.out() << "Deleted the " << what << ".\n";
    return Success;
}

// Shared by the three commands below. It is marked as required, and "audit list" changes a copy.
const Argument productArgument{
    QStringLiteral("PRODUCT"),
    QStringLiteral("A product identifier as \"ambrix status\" lists it; write ORGANIZATION/PRODUCT when two "
                   "organisations have one of that name."),
    false,
};

} // namespace

// The order of the returned list is the order in which help and man page show the commands.
QList<Command> auditCommands()
{
    Command list;
    list.name = QStringLiteral("audit list");
    list.summary = QStringLiteral("List the audit records, one per submission, newest first.");
    list.description = QStringLiteral(
        "Lists the audit records of PRODUCT, or of every Ambrix application of this user: one record per "
        "successful submission, named after the local time it was made, newest first. Exits with 1 when "
        "there is none.");
    list.options = { QCommandLineOption(jsonOptionName, QStringLiteral("Print JSON instead of text.")) };
    Argument optionalProduct = productArgument;
    optionalProduct.optional = true;
    list.arguments = { optionalProduct };
    list.run = runList;

    Command show;
    show.name = QStringLiteral("audit show");
    show.summary = QStringLiteral("Print what one submission sent.");
    show.description = QStringLiteral(
        "Prints the payload of one submission of PRODUCT exactly as it was sent: the JSON object with one "
        "member per data source, pretty-printed. RECORD is a name from \"ambrix audit list\" "
        "(yyyyMMdd-hhmmss), a time written yyyy-MM-ddThh:mm:ss, or \"latest\", the default.");
    show.options = { QCommandLineOption(fullOptionName,
                                        QStringLiteral("Print the whole record: each source's data with its "
                                                       "telemetry mode and description.")) };
    // The required argument has to come first, because runCommand() matches arguments by position.
    // RECORD may be left out, in which case runShow() falls back to "latest".
    show.arguments = { productArgument,
                       { QStringLiteral("RECORD"), QStringLiteral("The record to show (default: latest)."), true } };
    show.run = runShow;

    Command clear;
    clear.name = QStringLiteral("audit clear");
    clear.summary = QStringLiteral("Delete every audit record of one product.");
    clear.description = QStringLiteral(
        "Deletes every audit record of PRODUCT, after asking on the terminal. Without a terminal (in a "
        "script) it deletes nothing unless --yes is given. Exits with 1 when there was nothing to delete or "
        "the question was answered no.");
    clear.options = { QCommandLineOption(yesOptionName, QStringLiteral("Delete without asking.")) };
    clear.arguments = { productArgument };
    clear.run = runClear;

    return { list, show, clear };
}

} // namespace AmbrixCommand
