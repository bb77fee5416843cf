// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "command_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>

#include <cstdio>

namespace AmbrixCommand {

namespace {

// Turns the words of the command line into a call of one command, and writes the help and the man
// page from the same command descriptions. run() handles the global options, then findCommand()
// picks the command and runCommand() parses its options, checks the number of arguments and calls
// its run function. Help text goes through wrapped() and table() for the terminal and through
// roffEscaped() and roffParagraphs() for the man page, so a changed description shows up in both.
// The exit code is passed back through the return values.
const QString programName = QStringLiteral("ambrix");
// The widest line that wrapped() makes out of several words, margin included.
constexpr int lineWidth = 79;
// The column at which descriptions start in a table; names too long to fit before it get a line of
// their own.
constexpr int optionColumn = 26;

// Not part of any command's own options: runCommand() adds it for parsing and helpText() for
// display, so both have to use this function.
QCommandLineOption helpOption()
{
    return QCommandLineOption({ QStringLiteral("h"), QStringLiteral("help") },
                              QStringLiteral("Show this help and exit."));
}

// Gives for example "-h, --help", with the value name after it if the option takes one. synopsis()
// cuts this text at ", " to get the last name, so the separator must match there.
QString optionNames(const QCommandLineOption &option)
{
    QStringList names;
    for (const QString &name : option.names())
        names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += QLatin1Char(' ') + option.valueName();
    return text;
}

// Lines of a paragraph that start with two spaces are kept as they are
// (examples); the others are joined and wrapped.
QString wrapped(const QString &paragraph, int indent)
{
    const QString margin(indent, QLatin1Char(' '));
    QString result;
    QString line;
    // Writes out the pending line, if there is one, and starts a new one. With nothing pending it
    // adds nothing, so it can be called freely before examples and at the end.
    const auto flush = [&] {
        if (!line.isEmpty())
            result += margin + line + QLatin1Char('\n');
        line.clear();
    };
    for (const QString &sourceLine : paragraph.split(QLatin1Char('\n'))) {
        if (sourceLine.startsWith(QLatin1String("  "))) {
            flush();
            result += margin + sourceLine + QLatin1Char('\n');
            continue;
        }
        for (const QString &word : sourceLine.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The 1 is for the space before the word. With a margin of 26 and 47 characters in the
            // line, a word of 5 just fits (26 + 47 + 1 + 5 = 79) and one of 6 starts a new line. A
            // word too long for any line is put on its own, uncut.
            if (!line.isEmpty() && indent + line.size() + 1 + word.size() > lineWidth)
                flush();
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
    }
    flush();
    return result;
}

// Paragraphs are separated by an empty line in the source text. Each wrapped block already ends in
// a newline, so joining with one more restores the empty line between them.
QString paragraphs(const QString &text, int indent)
{
    QStringList blocks;
    for (const QString &paragraph : text.split(QStringLiteral("\n\n")))
        blocks.append(wrapped(paragraph, indent));
    return blocks.join(QLatin1Char('\n'));
}

// A table of names and their descriptions, the descriptions wrapped beside the names.
QString table(const QList<std::pair<QString, QString>> &rows)
{
    QString result;
    for (const auto &[name, description] : rows) {
        QString first = QStringLiteral("  ") + name;
        // The description is wrapped with the full margin first, so its first line starts with 26
        // spaces, part of which the name then replaces.
        QString text = wrapped(description, optionColumn);
        // Leaves at least two spaces between name and description. "  audit list" has 12
        // characters and replaces 12 of the 26 spaces, leaving 14. From 25 characters on, the name
        // goes on a line above the description.
        if (first.size() < optionColumn - 1)
            text.replace(0, first.size(), first);
        else
            text.prepend(first + QLatin1Char('\n'));
        result += text;
    }
    return result;
}

struct ExitStatus
{
    int code;
    QString meaning;
};

// Used by both the help and the man page, so the two list the same codes.
QList<ExitStatus> exitStatuses()
{
    return {
        { Success, QStringLiteral("Success; for target, the target holds.") },
        { NotFound, QStringLiteral("Nothing was found (no such product or record), or the target does not hold.") },
        { Failure, QStringLiteral("A usage or input error, or a file that could not be read or written. "
                                  "The message names what was wrong.") },
    };
}

// The empty line inside the text separates paragraphs, both for paragraphs() and for
// roffParagraphs().
const QString overviewDescription = QStringLiteral(
    "Shows what the applications of this user that embed the Ambrix library have sent and are set to send, "
    "and switches all of them off or on at once.\n\n"
    "Every command only reads, except enable, disable and audit clear, which write exactly what they say. "
    "A settings store or an audit record that cannot be read is reported and skipped, never changed. "
    "Every command takes -h or --help.");

const QString filesDescription = QStringLiteral(
    "The settings of each product lie in $XDG_CONFIG_HOME/ORGANIZATION/Ambrix.PRODUCT.conf (by default "
    "~/.config), the switch shared by every Ambrix application of the user in "
    "$XDG_CONFIG_HOME/Cadrel/Ambrix.conf, and the system-wide default of the switch in "
    "Cadrel/Ambrix.conf under the first of $XDG_CONFIG_DIRS (by default /etc/xdg). "
    "The audit records of an application lie in its data directory under ambrix/audit, by default "
    "~/.local/share/ORGANIZATION/APPLICATION/ambrix/audit.");

// The order matters: backslashes are escaped first, because the later steps add backslashes of
// their own. The other way round, the "\-" made from a hyphen would become "\e-" and print a
// backslash.
QString roffEscaped(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\e"));
    text.replace(QLatin1Char('-'), QLatin1String("\\-"));
    // A line starting with a dot or a quote would be read as a request.
    static const QRegularExpression requestStart(QStringLiteral("^([.'])"), QRegularExpression::MultilineOption);
    // Puts the zero-width "\&" in front, so that a line starting with ".conf" is printed as text.
    text.replace(requestStart, QStringLiteral("\\&\\1"));
    return text;
}

// The man page counterpart of paragraphs(). Prose is joined into one line for roff to fill, while
// example lines, which start with two spaces, are kept as they are between .nf and .fi.
QString roffParagraphs(const QString &text)
{
    QString result;
    for (const QString &paragraph : text.split(QStringLiteral("\n\n"))) {
        result += QStringLiteral(".PP\n");
        QStringList prose;
        bool example = false;
        for (const QString &line : paragraph.split(QLatin1Char('\n'))) {
            const bool exampleLine = line.startsWith(QLatin1String("  "));
            // The first example line after prose: the prose collected so far has to be written
            // before filling is switched off, or it would end up after the example. The lines
            // "Text", "  cmd", "More" thus become Text, .nf, the command, .fi, More.
            if (exampleLine && !example) {
                if (!prose.isEmpty())
                    result += roffEscaped(prose.join(QLatin1Char(' '))) + QLatin1Char('\n');
                prose.clear();
                result += QStringLiteral(".nf\n");
            } else if (!exampleLine && example) {
                result += QStringLiteral(".fi\n");
            }
            example = exampleLine;
            if (exampleLine)
                result += roffEscaped(line) + QLatin1Char('\n');
            else
                prose.append(line);
        }
        // A paragraph that ends in an example has no prose line to close it, so filling is
        // switched on again here; otherwise the next paragraph would not be filled.
        if (example)
            result += QStringLiteral(".fi\n");
        if (!prose.isEmpty())
            result += roffEscaped(prose.join(QLatin1Char(' '))) + QLatin1Char('\n');
    }
    return result;
}

// Finds the command whose whole name matches the first words, and tells in used how many words
// that took. If nothing matches, it returns null and leaves used untouched.
const Command *findCommand(const QList<Command> &all, const QStringList &words, int *used)
{
    const Command *best = nullptr;
    for (const Command &command : all) {
        const QStringList name = command.name.split(QLatin1Char(' '));
        // The longest name wins, so a two-word command is preferred to a one-word command with the
        // same first word, whichever is listed first. The number of words is the number of spaces
        // plus one.
        if (name.size() <= words.size() && words.mid(0, name.size()) == name
            && (!best || name.size() > best->name.count(QLatin1Char(' ')) + 1)) {
            best = &command;
            *used = int(name.size());
        }
    }
    return best;
}

// The commands whose name starts with \a group, e.g. every "audit ..." command.
QList<Command> commandsOf(const QList<Command> &all, const QString &group)
{
    QList<Command> result;
    for (const Command &command : all) {
        // The added space makes the match end at a word: "audit" finds "audit list" but would not
        // find a command called "auditor".
        if (command.name.startsWith(group + QLatin1Char(' ')))
            result.append(command);
    }
    return result;
}

QString commandTable(const QList<Command> &list)
{
    QList<std::pair<QString, QString>> rows;
    for (const Command &command : list)
        rows.append({ command.name, command.summary });
    return table(rows);
}

// Checks what the command declares about its options and arguments before handing over, so that
// the run functions can take their required arguments without looking.
int runCommand(const Command &command, const QStringList &arguments)
{
    Output output(command.name);
    QCommandLineParser parser;
    // Options are recognised after arguments too, as in "audit clear PRODUCT --yes".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption help = helpOption();
    parser.addOption(help);
    parser.addOptions(command.options);
    // parse() expects the program name as the first entry and skips it. Unlike process(), it
    // returns on an error, so the message and the exit code stay in the hands of this function.
    if (!parser.parse(QStringList(programName) + arguments)) {
        output.error() << parser.errorText() << "\n";
        output.error() << "run \"" << programName << ' ' << command.name << " --help\" for its usage\n";
        return Failure;
    }
    // Comes before the arguments are counted, so "audit show --help" works without a PRODUCT.
    if (parser.isSet(help)) {
        output.out() << command.helpText();
        return Success;
    }

    const QStringList positional = parser.positionalArguments();
    qsizetype required = 0;
    for (const Argument &argument : command.arguments) {
        if (!argument.optional)
            ++required;
    }
    if (positional.size() < required) {
        // The number of arguments given is also the index of the first one missing. This names the
        // right one as long as a command lists its required arguments before the optional ones.
        output.error() << "missing " << command.arguments.at(positional.size()).name << "\n";
        output.error() << "usage: " << command.synopsis() << "\n";
        return Failure;
    }
    if (positional.size() > command.arguments.size()) {
        output.error() << "unexpected argument \"" << positional.at(command.arguments.size()) << "\"\n";
        output.error() << "usage: " << command.synopsis() << "\n";
        return Failure;
    }
    // At this point the number of arguments lies between the required and the declared number.
    return command.run(parser, output);
}

} // namespace

// The prefix is "ambrix audit list: " for a command of that name and "ambrix: " for an empty name.
Output::Output(const QString &commandName)
    : m_prefix(programName + (commandName.isEmpty() ? QString() : QLatin1Char(' ') + commandName)
               + QStringLiteral(": "))
    , m_out(stdout)
    , m_err(stderr)
{
}

// Starts a new message with the program's prefix, so it is called once per message. Standard
// output is flushed first, which keeps the two streams in order when both go to the same terminal.
QTextStream &Output::error()
{
    m_out.flush();
    m_err << m_prefix;
    return m_err;
}

// Standard error without the prefix, for text that goes on from a message or is no error, such as
// a question or a list of commands.
QTextStream &Output::detail()
{
    m_out.flush();
    return m_err;
}

// For "audit show" this gives "ambrix audit show [--full] PRODUCT [RECORD]". An option appears
// under its last name, which is the long one when the short one is declared first.
QString Command::synopsis() const
{
    QString text = programName + QLatin1Char(' ') + name;
    for (const QCommandLineOption &option : options) {
        if (!(option.flags() & QCommandLineOption::HiddenFromHelp))
            text += QStringLiteral(" [") + optionNames(option).section(QStringLiteral(", "), -1) + QLatin1Char(']');
    }
    for (const Argument &argument : arguments)
        text += QLatin1Char(' ') + (argument.optional ? QLatin1Char('[') + argument.name + QLatin1Char(']') : argument.name);
    return text;
}

QString Command::helpText() const
{
    QString text = QStringLiteral("Usage: ") + synopsis() + QStringLiteral("\n\n");
    text += paragraphs(description, 0);
    if (!arguments.isEmpty()) {
        QList<std::pair<QString, QString>> rows;
        for (const Argument &argument : arguments)
            rows.append({ argument.name, argument.description });
        text += QStringLiteral("\nArguments:\n") + table(rows);
    }
    QList<std::pair<QString, QString>> rows;
    // The help option is appended for display, since the command's own options do not contain it.
    for (const QCommandLineOption &option : options + QList<QCommandLineOption>{ helpOption() }) {
        if (!(option.flags() & QCommandLineOption::HiddenFromHelp))
            rows.append({ optionNames(option), option.description() });
    }
    text += QStringLiteral("\nOptions:\n") + table(rows);
    return text;
}

// Builds the list anew on each call. Its order is the order of the command table and of the man
// page.
QList<Command> commands()
{
    QList<Command> all;
    all.append(statusCommand());
    all.append(switchCommands());
    all.append(auditCommands());
    all.append(targetCommand());
    return all;
}

// Printed on standard output when asked for, and on standard error by run() when the command is
// missing.
QString overviewText()
{
    QString text = QStringLiteral("Usage: ") + programName + QStringLiteral(" COMMAND [options] [arguments]\n\n");
    text += paragraphs(overviewDescription, 0);
    text += QStringLiteral("\nCommands:\n") + commandTable(commands());
    text += QStringLiteral("\nRun \"") + programName
        + QStringLiteral(" COMMAND --help\" for the options and arguments of one command.\n");
    text += QStringLiteral("\nExit status:\n");
    QList<std::pair<QString, QString>> rows;
    for (const ExitStatus &status : exitStatuses())
        rows.append({ QString::number(status.code), status.meaning });
    text += table(rows);
    text += QStringLiteral("\nFiles:\n") + paragraphs(filesDescription, 2);
    return text;
}

// Builds the page from the same descriptions as the help, so a new command or option appears in it
// without a change here. The version comes from the application object and has to be set before
// this is called.
QString manPage()
{
    const QString version = QCoreApplication::applicationVersion();
    QString page = QStringLiteral(".TH AMBRIX 1 \"\" \"Ambrix %1\" \"User Commands\"\n").arg(version);
    page += QStringLiteral(".SH NAME\nambrix \\- show and switch what Ambrix applications share\n");
    page += QStringLiteral(".SH SYNOPSIS\n");
    const QList<Command> all = commands();
    // The .br after each line keeps roff from joining the synopses into one paragraph.
    for (const Command &command : all)
        page += QStringLiteral(".B ") + roffEscaped(command.synopsis()) + QStringLiteral("\n.br\n");
    page += QStringLiteral(".SH DESCRIPTION\n") + roffParagraphs(overviewDescription);
    page += QStringLiteral(".SH COMMANDS\n");
    for (const Command &command : all) {
        // The quotes make the whole synopsis, spaces included, a single heading.
        page += QStringLiteral(".SS \"") + roffEscaped(command.synopsis()) + QStringLiteral("\"\n");
        page += roffParagraphs(command.description);
        for (const Argument &argument : command.arguments)
            page += QStringLiteral(".TP\n.I ") + roffEscaped(argument.name) + QLatin1Char('\n')
                + roffEscaped(argument.description) + QLatin1Char('\n');
        // Hidden options are left out, as they are in the help. The help option is not listed per
        // command, since the description above mentions it for all of them.
        for (const QCommandLineOption &option : command.options) {
            if (!(option.flags() & QCommandLineOption::HiddenFromHelp))
                page += QStringLiteral(".TP\n.B ") + roffEscaped(optionNames(option)) + QLatin1Char('\n')
                    + roffEscaped(option.description()) + QLatin1Char('\n');
        }
    }
    page += QStringLiteral(".SH \"EXIT STATUS\"\n");
    for (const ExitStatus &status : exitStatuses())
        page += QStringLiteral(".TP\n.B %1\n").arg(status.code) + roffEscaped(status.meaning) + QLatin1Char('\n');
    page += QStringLiteral(".SH FILES\n") + roffParagraphs(filesDescription);
    return page;
}

int run(const QStringList &arguments)
{
    // Used for messages that belong to no command; runCommand() makes its own with the command's
    // name in the prefix.
    Output output { QString() };
    const QList<Command> all = commands();
    if (arguments.isEmpty()) {
        output.error() << "missing COMMAND\n";
        output.detail() << overviewText();
        return Failure;
    }

    const QString first = arguments.first();
    if (first == QLatin1String("-h") || first == QLatin1String("--help") || first == QLatin1String("help")) {
        // "help audit show" is run again as "audit show --help", so both spellings take the same
        // path. Each round drops a leading "help", which ends the recursion, and "help" alone
        // falls through to the overview.
        if (arguments.size() > 1 && first == QLatin1String("help"))
            return run(arguments.mid(1) + QStringList(QStringLiteral("--help")));
        output.out() << overviewText();
        return Success;
    }
    if (first == QLatin1String("-v") || first == QLatin1String("--version")) {
        output.out() << programName << ' ' << QCoreApplication::applicationVersion() << '\n';
        return Success;
    }
    // How the build makes the installed man page; not for users.
    if (first == QLatin1String("--man-page")) {
        output.out() << manPage();
        return Success;
    }

    // Full command names are tried before groups. The words that make up the name are cut off, and
    // the rest goes to the command's parser.
    int used = 0;
    if (const Command *command = findCommand(all, arguments, &used))
        return runCommand(*command, arguments.mid(used));

    // Reached when the first word may begin a command but the words do not complete one, as with
    // "audit" alone or "audit" and an unknown word.
    const QList<Command> group = commandsOf(all, first);
    if (!group.isEmpty()) {
        // "audit --help" lists the group's commands as a success, and so does "help audit", which
        // arrives here in that form. Without the request, the same list follows an error message.
        const bool askedForHelp = arguments.size() > 1
            && (arguments.at(1) == QLatin1String("--help") || arguments.at(1) == QLatin1String("-h"));
        if (askedForHelp) {
            output.out() << "Commands:\n" << commandTable(group);
            return Success;
        }
        output.error() << (arguments.size() > 1 ? QStringLiteral("unknown command \"%1 %2\"").arg(first, arguments.at(1))
                                                : QStringLiteral("missing the %1 command").arg(first))
                       << "\n";
        output.detail() << "Commands:\n" << commandTable(group);
        return Failure;
    }

    output.error() << "unknown command \"" << first << "\"; run \"" << programName << " --help\" for the list\n";
    return Failure;
}

} // namespace AmbrixCommand
