// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "command_p.h"

#include "target/surveytargetcheck_p.h"
#include "target/surveytargetevaluator_p.h"
#include "target/surveytargetexpressionnode_p.h"
#include "target/surveytargetparser_p.h"
#include "target/surveytargetscanner_p.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

#include <algorithm>

using namespace Ambrix;

namespace AmbrixCommand {

namespace {

using Node = SurveyTargetExpressionNode;

// Parses a survey target expression, then prints its syntax tree or evaluates it against a JSON
// payload. runTarget loads the payload before it parses, and a failed parse ends the run with its
// faults reported, so printing and evaluation start from a parsed tree. The functions on nodes are
// recursive: written() turns a node back into text, printTree() shows the structure, and
// collectComparisons() picks the parts that are evaluated one by one. Scanner and parser give byte
// offsets into the UTF-8 text, which positionOf() turns into line and column.
QString quoted(const QString &text)
{
    // A JSON string is the language's string literal for every text the
    // scanner's four escapes can write; others are shown the same way.
    const QByteArray json = QJsonDocument(QJsonArray{ text }).toJson(QJsonDocument::Compact);
    // Cuts off the brackets of the one-element array and keeps the quotes: ["a"] becomes "a".
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// Tries the types in order. An invalid value is caught first, since it would otherwise turn into
// JSON null and end up as an empty text; what JSON has no form for falls through to QVariant's own
// conversion.
QString valueText(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("no value");
    if (value.metaType().id() == QMetaType::QString)
        return quoted(value.toString());
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isObject())
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    if (json.isBool())
        return json.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (json.isDouble()) {
        // The array is there because a QJsonDocument holds an array or an object, not a bare
        // number; the brackets are cut off again, so [5] gives 5.
        const QByteArray number = QJsonDocument(QJsonArray{ json }).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(number.mid(1, number.size() - 2));
    }
    return value.toString();
}

// Both integer widths get the same word, since the difference means nothing to someone writing a
// target. Types without a case show the name Qt gives them.
QString typeName(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QStringLiteral("integer");
    case QMetaType::Double:
        return QStringLiteral("floating-point");
    case QMetaType::Bool:
        return QStringLiteral("boolean");
    case QMetaType::QString:
        return QStringLiteral("string");
    default:
        return QString::fromLatin1(value.metaType().name());
    }
}

QString kindName(Node::Kind kind)
{
    switch (kind) {
    case Node::Literal:
        return QStringLiteral("Literal");
    case Node::SourceField:
        return QStringLiteral("SourceField");
    case Node::ListItemField:
        return QStringLiteral("ListItemField");
    case Node::MapItemField:
        return QStringLiteral("MapItemField");
    case Node::And:
        return QStringLiteral("And");
    case Node::Or:
        return QStringLiteral("Or");
    case Node::Equal:
        return QStringLiteral("Equal");
    case Node::NotEqual:
        return QStringLiteral("NotEqual");
    case Node::Less:
        return QStringLiteral("Less");
    case Node::LessOrEqual:
        return QStringLiteral("LessOrEqual");
    case Node::Greater:
        return QStringLiteral("Greater");
    case Node::GreaterOrEqual:
        return QStringLiteral("GreaterOrEqual");
    }
    return QString();
}

// Literals and fields have no operator and give an empty string.
QString operatorText(Node::Kind kind)
{
    switch (kind) {
    case Node::And:
        return QStringLiteral("&&");
    case Node::Or:
        return QStringLiteral("||");
    case Node::Equal:
        return QStringLiteral("==");
    case Node::NotEqual:
        return QStringLiteral("!=");
    case Node::Less:
        return QStringLiteral("<");
    case Node::LessOrEqual:
        return QStringLiteral("<=");
    case Node::Greater:
        return QStringLiteral(">");
    case Node::GreaterOrEqual:
        return QStringLiteral(">=");
    default:
        return QString();
    }
}

// Depends on the order of the enumeration: the comparisons must stay together at its end, starting
// with Equal. A kind added after them would be taken for a comparison.
bool isComparison(const Node *node)
{
    return node->kind() >= Node::Equal;
}

bool isField(const Node *node)
{
    return node->kind() == Node::SourceField || node->kind() == Node::ListItemField
        || node->kind() == Node::MapItemField;
}

// The node written back in the language, fully parenthesised below the top.
QString written(const Node *node, bool top = true)
{
    switch (node->kind()) {
    case Node::Literal:
        return valueText(node->value());
    case Node::SourceField:
        return node->source() + QLatin1Char('.') + node->field();
    case Node::ListItemField:
        return QStringLiteral("%1[%2].%3").arg(node->source()).arg(node->value().toInt()).arg(node->field());
    case Node::MapItemField:
        // This form of arg() fills in its three texts in one pass, so a key that itself contains
        // "%3" stays as it is.
        return QStringLiteral("%1[%2].%3").arg(node->source(), quoted(node->value().toString()), node->field());
    case Node::And:
    case Node::Or: {
        const QString text = written(node->left(), false) + QLatin1Char(' ') + operatorText(node->kind())
            + QLatin1Char(' ') + written(node->right(), false);
        // Parentheses go around nested And and Or nodes, not around comparisons: an Or below an
        // And gives (a.x == 1 || b.y == 2) && c.z == 3.
        return top ? text : QLatin1Char('(') + text + QLatin1Char(')');
    }
    default:
        return written(node->left(), false) + QLatin1Char(' ') + operatorText(node->kind()) + QLatin1Char(' ')
            + written(node->right(), false);
    }
}

// Writes a node before its children and the left child before the right, two spaces deeper per
// level: a comparison at depth 1 is indented by two spaces and its operands by four.
void printTree(QTextStream &out, const Node *node, int depth)
{
    out << QString(depth * 2, QLatin1Char(' ')) << kindName(node->kind()) << ": ";
    if (node->kind() == Node::Literal)
        out << written(node) << " (" << typeName(node->value()) << ")\n";
    else
        out << written(node) << '\n';
    if (node->left())
        printTree(out, node->left(), depth + 1);
    if (node->right())
        printTree(out, node->right(), depth + 1);
}

// Appends in reading order and does not go below a comparison, whose operands are terms without a
// truth value to report. The list points at the nodes themselves, so the tree has to outlive it.
void collectComparisons(const Node *node, QList<const Node *> *comparisons)
{
    if (isComparison(node)) {
        comparisons->append(node);
        return;
    }
    if (node->left())
        collectComparisons(node->left(), comparisons);
    if (node->right())
        collectComparisons(node->right(), comparisons);
}

// Line and column, from 1, of a byte offset into the UTF-8 text; and the line itself.
struct Position
{
    int line = 1;
    int column = 1;
    QString lineText;
};

Position positionOf(const QByteArray &utf8, qsizetype offset)
{
    Position position;
    // The search starts one byte before the offset, so that a fault at a newline belongs to the
    // line it ends. Offset 0 is handled apart because a start of -1 means the last byte to
    // lastIndexOf(). Without a newline, -1 + 1 gives 0.
    const qsizetype lineStart = offset > 0 ? utf8.lastIndexOf('\n', offset - 1) + 1 : 0;
    position.line = int(utf8.left(lineStart).count('\n')) + 1;
    // Decoded before it is counted, so that a two-byte character such as "é" moves the column by
    // one, not by two.
    position.column = int(QString::fromUtf8(utf8.mid(lineStart, offset - lineStart)).size()) + 1;
    qsizetype lineEnd = utf8.indexOf('\n', lineStart);
    // The last line has no newline after it and runs to the end of the text.
    if (lineEnd < 0)
        lineEnd = utf8.size();
    position.lineText = QString::fromUtf8(utf8.mid(lineStart, lineEnd - lineStart));
    return position;
}

void reportFault(Output &output, const QByteArray &utf8, qsizetype offset, const QByteArray &message)
{
    const Position position = positionOf(utf8, offset);
    output.error() << position.line << ':' << position.column << ": " << QString::fromUtf8(message) << '\n';
    QTextStream &err = output.detail();
    err << "  " << position.lineText << '\n';
    // Two spaces for the margin of the line above plus column - 1 for the characters before the
    // fault: column 4 takes 5 spaces.
    err << QString(position.column + 1, QLatin1Char(' ')) << "^\n";
}

// Reports the reason itself when it returns false, and leaves *payload untouched then.
bool readPayload(const QString &fileName, QJsonObject *payload, Output &output)
{
    QFile file(fileName);
    // A file that is really named "-" has to be given as "./-".
    const bool opened = fileName == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                       : file.open(QIODevice::ReadOnly);
    if (!opened) {
        output.error() << "cannot read " << fileName << ": " << file.errorString() << '\n';
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        output.error() << fileName << " is not JSON: " << error.errorString() << " at offset " << error.offset << '\n';
        return false;
    }
    if (!document.isObject()) {
        output.error() << fileName << " holds no JSON object; a payload has one member per data source\n";
        return false;
    }
    *payload = document.object();
    return true;
}

int runTarget(const QCommandLineParser &parser, Output &output)
{
    // constFirst() needs a list that is not empty, so a command line without EXPRESSION must have
    // been refused before this runs.
    const QString expression = parser.positionalArguments().constFirst();

    QJsonObject payload;
    const bool withData = parser.isSet(QStringLiteral("data"));
    if (withData && !readPayload(parser.value(QStringLiteral("data")), &payload, output))
        return Failure;

    // The collector is created before parse() and finished right after it, so that the list holds
    // what was said in between.
    SurveyTargetParser targetParser;
    SurveyTargetMessages messages;
    const bool parsed = targetParser.parse(expression);
    const QByteArrayList said = messages.finish();

    // The bytes the parser read: the UTF-8 text up to its first NUL.
    QByteArray utf8 = expression.toUtf8();
    if (const qsizetype nul = utf8.indexOf('\0'); nul >= 0)
        utf8.truncate(nul);

    // The scanner finds where each character the parser skipped lies.
    static const QByteArray unexpectedPrefix("unexpected character: ");
    static const QByteArray errorPrefix("PARSER ERROR: ");
    QList<qsizetype> unexpectedOffsets;
    {
        SurveyTargetGrammar::Scanner scanner(utf8.constData(), utf8.constData() + utf8.size());
        for (SurveyTargetGrammar::Token token = scanner.next(); token.kind != SurveyTargetGrammar::TokenKind::End;
             token = scanner.next()) {
            // Messages and offsets are matched by their order alone. After a failed parse, a
            // character beyond the place of the error has no message, and its offset must not
            // enter the list.
            if (!parsed && scanner.tokenOffset() > targetParser.errorOffset())
                break;
            if (token.kind == SurveyTargetGrammar::TokenKind::Unexpected)
                unexpectedOffsets.append(scanner.tokenOffset());
        }
    }
    // Gives the first such message the first offset, the second the next, and so on. These faults
    // are reported even when the expression parsed, and do not change the exit code by themselves.
    for (const QByteArray &message : said) {
        if (message.startsWith(unexpectedPrefix) && !unexpectedOffsets.isEmpty())
            reportFault(output, utf8, unexpectedOffsets.takeFirst(), message);
    }

    if (!parsed) {
        QByteArray reason;
        // The last message with the prefix wins. The prefix is cut off because reportFault puts
        // the command's name and the position in front.
        for (const QByteArray &message : said) {
            if (message.startsWith(errorPrefix))
                reason = message.mid(errorPrefix.size());
        }
        if (reason.isEmpty())
            reason = "the target does not parse";
        reportFault(output, utf8, targetParser.errorOffset(), reason);
        return Failure;
    }

    QTextStream &out = output.out();
    const Node *root = targetParser.expression();
    if (!withData) {
        printTree(out, root, 0);
        return Success;
    }

    // Declared before the evaluator that gets its address, so that it is destroyed after it.
    JsonPayloadDataProvider data(payload);
    SurveyTargetEvaluator evaluator;
    evaluator.setDataProvider(&data);
    // The evaluator's own debug lines are not this command's output.
    SurveyTargetMessages evaluatorMessages;
    const bool holds = evaluator.evaluate(root);
    QList<const Node *> comparisons;
    collectComparisons(root, &comparisons);
    // The longest comparison sets the width, so that the field values start in one column.
    qsizetype width = 0;
    for (const Node *comparison : std::as_const(comparisons))
        width = std::max(width, written(comparison).size());
    QStringList lines;
    // Evaluates each comparison by itself, including one that cannot change the whole, such as the
    // right side of an Or whose left side is true. The lines are kept until the evaluator's
    // messages are finished, and printed after that.
    for (const Node *comparison : std::as_const(comparisons)) {
        QString line = (evaluator.evaluate(comparison) ? QStringLiteral("  true   ") : QStringLiteral("  false  "))
            + written(comparison).leftJustified(width);
        QStringList values;
        for (const Node *term : { comparison->left(), comparison->right() }) {
            // Literals are skipped, as the comparison already shows them. With a count of 7,
            // startCount.value >= 5 is followed by startCount.value = 7.
            if (isField(term))
                values.append(written(term) + QStringLiteral(" = ") + valueText(evaluator.termValue(term)));
        }
        if (!values.isEmpty())
            line += QStringLiteral("   ") + values.join(QStringLiteral(", "));
        // trimmed() drops the padding that a line without field values ends in, but the
        // indentation as well, which is therefore put back.
        lines.append(line.trimmed().prepend(QStringLiteral("  ")));
    }
    evaluatorMessages.finish();

    out << (holds ? "The target holds: " : "The target does not hold: ") << written(root) << '\n';
    for (const QString &line : std::as_const(lines))
        out << line << '\n';
    return holds ? Success : NotFound;
}

} // namespace

Command targetCommand()
{
    Command command;
    command.name = QStringLiteral("target");
    command.summary = QStringLiteral("Check a survey target expression, and whether it holds for a payload.");
    command.description = QStringLiteral(
        "Parses EXPRESSION with the library's own survey target parser and prints its syntax tree, one node "
        "per line. When the expression does not parse, prints the parser's messages, each with the line and "
        "column where it arose, and exits with 2.\n\n"
        "With --data, evaluates the target against the payload in FILE instead: a JSON object with one member "
        "per data source, as a feedback server receives it. Prints whether the target holds and, for every "
        "comparison, its result and the value each field had; exits with 0 when the target holds and 1 when "
        "it does not.\n\n"
        "Write \"--\" before an expression that starts with a minus sign:\n\n"
        "  ambrix target 'startCount.value >= 5 && screens.size == 1'\n"
        "  ambrix target --data payload.json -- '-1 < usageTime.value'");
    // runTarget looks this option up by the same literal name, so the two have to change together.
    command.options = {
        QCommandLineOption(QStringLiteral("data"),
                           QStringLiteral("Evaluate against the payload in FILE (\"-\" for standard input)."),
                           QStringLiteral("FILE")),
    };
    command.arguments = {
        { QStringLiteral("EXPRESSION"), QStringLiteral("The target, as a survey announces it."), false },
    };
    command.run = runTarget;
    return command;
}

} // namespace AmbrixCommand
