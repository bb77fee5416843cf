// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header of the ambrix command, not part of the public API.

#ifndef AMBRIX_COMMAND_P_H
#define AMBRIX_COMMAND_P_H

#include "settingsstore_p.h"

#include <QtCore/QCommandLineOption>
#include <QtCore/QCommandLineParser>
#include <QtCore/QDateTime>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTextStream>

#include <functional>

namespace AmbrixCommand {

enum ExitCode {
    Success = 0,
    // Nothing matched, or the target does not hold.
    NotFound = 1,
    // A usage, input or file error.
    Failure = 2,
};

struct Argument
{
    QString name;
    QString description;
    bool optional = false;
};

// Where a command writes: its results to \a out, its errors to \a err, each
// error prefixed with the command's name.
class Output
{
public:
    explicit Output(const QString &commandName);

    QTextStream &out() { return m_out; }
    // Starts an error line: "ambrix <command>: ".
    QTextStream &error();
    // Continues an error without the prefix: context lines, a prompt.
    QTextStream &detail();

private:
    QString m_prefix;
    QTextStream m_out;
    QTextStream m_err;
};

// One subcommand: what its help, its man page section and its parsing are
// made of, and what it does.
struct Command
{
    QString name; // one or two words: "status", "audit show"
    QString summary; // one line for the overview
    QString description; // paragraphs separated by empty lines
    QList<QCommandLineOption> options;
    QList<Argument> arguments;
    std::function<int(const QCommandLineParser &parser, Output &output)> run;

    QString synopsis() const;
    QString helpText() const;
};

// A product store as the commands read it: without changing it, and
// reporting one that cannot be read instead of showing defaults for it.
struct Product
{
    Ambrix::SettingsStore::ProductStore store;
    Ambrix::SettingsStore::ProductValues values;
    bool readable = false;
    QString problem; // why it could not be read

    // "ORGANIZATION/PRODUCT", which names a product when its identifier alone
    // is not unique.
    QString qualifiedName() const;
};

QList<Product> readProducts();

// The products that \a name ("PRODUCT" or "ORGANIZATION/PRODUCT") names;
// reports on \a output and sets \a exitCode when none or several do, or
// when the one named cannot be read.
const Product *findProduct(const QList<Product> &products, const QString &name, Output &output, int *exitCode);

// A time stamp for people ("2025-03-03 14:05:09", "never") and for scripts
// (ISO 8601 with the offset from UTC, or null).
QString timeText(const QDateTime &time);
QJsonValue timeJson(const QDateTime &time);

// The global switch in effect for this user, and which file decides it.
struct SwitchState
{
    enum Origin { User, System, Default };

    bool enabled = true;
    Origin origin = Default;
    QString fileName; // empty for Default

    // "user", "system" or "default", as "ambrix status --json" names it.
    QString originName() const;
};

SwitchState readSwitch();

// Every subcommand, in the order the overview lists them.
QList<Command> commands();

Command statusCommand();
QList<Command> switchCommands();
QList<Command> auditCommands();
Command targetCommand();

// Runs the command line of the whole program; returns its exit code.
int run(const QStringList &arguments);

// The overview printed by "ambrix --help", and the man page made of the
// overview and every command's help.
QString overviewText();
QString manPage();

} // namespace AmbrixCommand

#endif
