// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "target/surveytargetevaluator_p.h"
#include "target/surveytargetexpressiondataprovider_p.h"
#include "target/surveytargetexpressionnode_p.h"
#include "target/surveytargetparser_p.h"

#include "testenvironment.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
// The Windows C runtime declares the descriptor calls in io.h with a leading underscore. Mapping
// the POSIX names onto them lets captureOutput() use one spelling on both platforms.
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <unistd.h>
#endif

using namespace Ambrix;

namespace {

using Node = SurveyTargetExpressionNode;

// What the parser reported while f ran: the library category's messages as
// "debug: ..." or "warning: ...", and whatever reached standard output, which
// must stay empty (an application's standard output may be its data).
struct ParseOutput
{
    // Messages in the order they arrived, each with its prefix, so a row can check the sequence as
    // well as the content.
    QStringList messages;
    // Raw bytes that reached descriptor 1, whether written through stdio or directly.
    QByteArray standardOutput;
};

// Guards the append in captureMessage(), because parsersInParallel() has four threads logging at
// once. The pointer itself is set before the handler is installed and cleared after it is removed,
// so it needs no lock as long as the threads started by f have ended when f returns.
QMutex capturedMutex;
// Points at the list of the running captureOutput() call and is null outside one, so
// captureMessage() must not be installed by any other route.
QStringList *capturedMessages = nullptr;

// Message handler that is active while captureOutput() runs f. It may be called from several
// threads at once.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Messages of other categories, Qt's own included, are dropped, so they cannot disturb the
    // exact list comparisons in the tests.
    if (!context.category || qstrcmp(context.category, "org.cadrel.Ambrix") != 0)
        return;
    const char *const prefix = type == QtDebugMsg ? "debug: " : type == QtWarningMsg ? "warning: " : "other: ";
    QMutexLocker locker(&capturedMutex);
    capturedMessages->append(QLatin1String(prefix) + message);
}

// Runs f with the message handler and descriptor 1 both redirected, then puts them back in reverse
// order. Calls must not nest: the inner one would leave capturedMessages null while the outer
// call's handler is in place again. Threads started by f have to be joined inside f, or their late
// messages would miss the list.
ParseOutput captureOutput(const std::function<void()> &f)
{
    ParseOutput output;
    QTemporaryFile file;
    if (!file.open())
        qFatal("cannot create a temporary file for standard output");
    // The term messages are debug messages, so debug output of the category has to be switched on
    // or every expected list with a TERM entry would come up short.
    QLoggingCategory::setFilterRules(QStringLiteral("org.cadrel.Ambrix.debug=true"));
    capturedMessages = &output.messages;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    // Text already buffered in stdout belongs to the real output. Without this flush it would be
    // written after the switch and be mistaken for output of f.
    std::fflush(stdout);
    // Keeps a second descriptor for the real standard output, because the dup2() below closes
    // descriptor 1 before reusing its number.
    const int saved = dup(1);
    dup2(file.handle(), 1);
    f();
    // Pushes what f left in the stdio buffer into the file while descriptor 1 still refers to it.
    // After the next line it would go to the real output and the check for silence would miss it.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    qInstallMessageHandler(previous);
    capturedMessages = nullptr;
    QLoggingCategory::setFilterRules(QString());
    // Descriptor 1 was a duplicate of the file's own and shared its offset, so after any output
    // the position stands at the end. Reading from there would yield nothing.
    file.seek(0);
    output.standardOutput = file.readAll();
    return output;
}

// The rows expect this message once for each completed comparison: none for a lone a.x, one for
// a.x == 1, and three for three comparisons joined by && or ||.
QString termMessage()
{
    return QStringLiteral("debug: TERM");
}

// Takes the character as the parser prints it. Bytes outside ASCII appear as hexadecimal escapes,
// one message per UTF-8 byte, so a single e with an acute accent gives two warnings, for c3 and
// a9.
QString unexpected(const char *character)
{
    return QLatin1String("warning: unexpected character: ") + QLatin1String(character);
}

// The bound of 32 * 1024 = 32768 is spelled out in the text, so a change of
// SurveyTargetParser::maxLength has to be repeated here.
QString refusedLength(int length)
{
    return QStringLiteral("warning: Target expression of %1 characters refused; at most 32768 are read").arg(length);
}

// Covers the two errors the rows expect, a syntax error and an exhausted parser stack, which share
// this prefix.
QString parserError(const char *message)
{
    return QLatin1String("warning: PARSER ERROR: ") + QLatin1String(message);
}

// Runs f on a thread with a small stack, so that recursion proportional to a
// tree's depth overflows it at once instead of passing by luck.
void runOnSmallStack(const std::function<void()> &f)
{
    // QThread::create() wraps f in a thread that runs it once. Owning the thread here ties its
    // lifetime to this call.
    std::unique_ptr<QThread> thread(QThread::create(f));
    // The size is read when the thread starts, so it has to be set before start().
    thread->setStackSize(1024 * 1024);
    thread->start();
    // The callers' lambdas capture local variables by reference. Waiting keeps those alive while f
    // runs and makes its results readable on return.
    thread->wait();
}

// Writes a tree as one line of text, so a single string comparison checks kinds, value types,
// operands and nesting. For example a.x == 1 gives Equal(SourceField(a.x), Literal(int:1)). It
// recurses once per level, so the tests with very deep trees do not call it.
QString describe(const Node *node)
{
    // Indexed by the node's kind, so the names have to stand in the order of the Kind enumerators.
    // A kind added or moved there needs the same change here, or trees are described with wrong
    // names or read past the end.
    static const char *const kindNames[] = {"Literal",  "SourceField", "ListItemField", "MapItemField",
                                            "And",      "Or",          "Equal",         "NotEqual",
                                            "Less",     "LessOrEqual", "Greater",       "GreaterOrEqual"};
    if (!node)
        return QStringLiteral("null");
    const QString kind = QLatin1String(kindNames[node->kind()]);
    switch (node->kind()) {
    case Node::Literal: {
        const QVariant &value = node->value();
        QString text;
        switch (value.metaType().id()) {
        case QMetaType::Double:
            // Seventeen significant digits tell any two doubles apart. This is why -.5E-1 is
            // expected as -0.050000000000000003, while 1.e5 still prints as plain 100000.
            text = QString::number(value.toDouble(), 'g', 17);
            break;
        case QMetaType::Bool:
            text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            break;
        case QMetaType::QString:
            // The content is not escaped again, so a string holding a quote between a and b prints
            // as "a"b". The expected texts are written the same way.
            text = QLatin1Char('"') + value.toString() + QLatin1Char('"');
            break;
        default:
            text = value.toString();
            break;
        }
        // The type name is part of the text because equal digits are not enough: 5 as an int, a
        // qlonglong or a double would otherwise look alike, and the tests check which type the
        // parser picked.
        return kind + QLatin1Char('(') + QLatin1String(value.metaType().name()) + QLatin1Char(':') + text
            + QLatin1Char(')');
    }
    case Node::SourceField:
        return kind + QLatin1Char('(') + node->source() + QLatin1Char('.') + node->field() + QLatin1Char(')');
    case Node::ListItemField:
        // The index is printed with its type too, which shows that a number too large for an int
        // arrives as int:-1.
        return kind + QLatin1Char('(') + node->source() + QLatin1Char('[') + QLatin1String(node->value().metaType().name())
            + QLatin1Char(':') + node->value().toString() + QLatin1String("].") + node->field() + QLatin1Char(')');
    case Node::MapItemField:
        return kind + QLatin1Char('(') + node->source() + QLatin1Char('[') + QLatin1String(node->value().metaType().name())
            + QLatin1String(":\"") + node->value().toString() + QLatin1String("\"].") + node->field() + QLatin1Char(')');
    // The remaining kinds, And, Or and the six comparisons, each have two operands. A missing
    // operand would print as null instead of crashing the description.
    default:
        return kind + QLatin1Char('(') + describe(node->left()) + QLatin1String(", ") + describe(node->right())
            + QLatin1Char(')');
    }
}

// Puts separators between the items but not after the last one: count items carry count - 1
// separators, and a count of 1 gives the bare item.
QString repeated(const QString &item, const QString &separator, int count)
{
    QStringList items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.append(item);
    return items.join(separator);
}

// Adds 2 * depth characters to the inner text: a depth of 2 around a.x == 1 gives ((a.x == 1)), 12
// characters. The refused length in parseStackBounds_data() is computed from this.
QString nested(int depth, const QString &inner)
{
    return QString(depth, QLatin1Char('(')) + inner + QString(depth, QLatin1Char(')'));
}

// Hands out fixed values and logs every question, so a test can check which sources were asked, in
// which order, and that none was asked twice.
class TestDataProvider : public SurveyTargetExpressionDataProvider
{
public:
    QVariant dataForSource(const QString &sourceId) override
    {
        // Recorded before the lookup, so a question about an unregistered source shows up as well.
        requests.append(sourceId);
        // An id that is not in the hash yields an invalid QVariant, which is how a source that is
        // not registered looks to the evaluator here.
        return sources.value(sourceId);
    }

    QHash<QString, QVariant> sources;
    QStringList requests;
};

// Lets the fixtures be written as nested braces. The result is ordered by key whatever the order
// of the entries, and a key given twice keeps its last value.
QVariantMap map(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    QVariantMap result;
    for (const auto &entry : entries)
        result.insert(QLatin1String(entry.first), entry.second);
    return result;
}

// Fills in one source for each shape of data the rows of evaluate_data() ask about: scalars,
// lists, maps, hashes, JSON values and typed containers. Many rows depend on exact counts, such as
// the three screens or the three entries of counted, so adding an entry to an existing source can
// change results.
void fillSources(TestDataProvider &provider)
{
    auto &s = provider.sources;
    s.insert(QStringLiteral("startCount"), map({{"value", 5}}));
    s.insert(QStringLiteral("screens"),
             QVariantList{map({{"dpi", 96}}), map({{"dpi", 120}}), map({{"dpi", 144}, {"name", QStringLiteral("HDMI-1")}})});
    s.insert(QStringLiteral("counted"), map({{"a", 1}, {"b", 2}, {"c", 3}}));
    // Has an entry named size among its two entries. The expected 42 shows that the entry takes
    // precedence over the count of 2.
    s.insert(QStringLiteral("sized"), map({{"size", 42}, {"a", 1}}));
    s.insert(QStringLiteral("nested"), map({{"inner", map({{"x", 1}})}, {"x", 1}}));
    // The entry named size is itself a map and cannot be compared, so size falls back to the
    // number of entries, which is 3 with that entry included.
    s.insert(QStringLiteral("nestedSize"), map({{"size", map({{"x", 1}})}, {"a", 1}, {"b", 2}}));
    s.insert(QStringLiteral("listEntry"), map({{"list", QVariantList{1, 2}}}));
    // The entry five is the string "5", not a number, so that comparing it with the number 5 shows
    // that no conversion takes place.
    s.insert(QStringLiteral("platform"), map({{"os", QStringLiteral("linux")}, {"five", QStringLiteral("5")}}));
    s.insert(QStringLiteral("text"), QStringLiteral("hello"));
    s.insert(QStringLiteral("bytes"), QByteArray("hello"));
    s.insert(QStringLiteral("strings"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    // A QList<int> is a type of its own inside a QVariant and not a QVariantList, so the evaluator
    // has to reach its four elements through conversion or iteration.
    s.insert(QStringLiteral("ints"), QVariant::fromValue(QList<int>{1, 2, 3, 4}));
    s.insert(QStringLiteral("scalars"), QVariantList{1, 2});
    QVariantHash hash;
    hash.insert(QStringLiteral("k"), 7);
    s.insert(QStringLiteral("hash"), hash);
    s.insert(QStringLiteral("hashList"), QVariantList{QVariant(hash)});
    // Holds a map, a plain number and a hash under separate keys, so an item lookup by key can
    // meet something it can go into and something it cannot.
    s.insert(QStringLiteral("items"), map({{"x", map({{"field", 3}})}, {"y", 5}, {"h", QVariant(hash)}}));
    // What the payload reports as an object or an array reads as a map or a list here too.
    s.insert(QStringLiteral("json"), QJsonObject{{QStringLiteral("value"), 4}, {QStringLiteral("os"), QStringLiteral("linux")}});
    s.insert(QStringLiteral("jsonList"), QJsonArray{QJsonObject{{QStringLiteral("dpi"), 96}}, 2});
    // Like the list of ints, a QMap<QString, int> is not a QVariantMap, and code that tests for
    // that one type alone would find no fields in it.
    s.insert(QStringLiteral("typedMap"), QVariant::fromValue(QMap<QString, int>{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}));
}

// Filled by collectDebugMessages() without a lock, so it suits code that logs from the test's own
// thread. It outlives a row, and evaluate() clears it before each use.
QStringList debugMessages;

// Unlike captureMessage() this keeps debug messages of any category and adds no prefix, because
// evaluate() compares just their number. Other message types are swallowed while it is installed.
void collectDebugMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        debugMessages.append(message);
}

} // namespace

// Checks the survey target parser by the trees, messages and error offsets it produces, and the
// evaluator by its results and the sources it asks for. Each slot ending in _data fills the table
// for the slot of the same name, which Qt Test runs once per row. The class is declared in a
// source file, so the moc output has to be included at the end.
class tst_SurveyTarget : public QObject
{
    Q_OBJECT

public:
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void parse_data();
    void parse();
    void parseFailure_data();
    void parseFailure();
    void parseStopsAtNul();
    void parseStackBounds_data();
    void parseStackBounds();
    void parserReuse();
    void parsersInParallel();
    void identifiersOverManyParses();
    void numbersIgnoreLocale();

    void evaluate_data();
    void evaluate();
    void mapItemDebugMessage();
    void evaluateNonComparisons();

    void deepChains_data();
    void deepChains();
    void deepBuiltTrees_data();
    void deepBuiltTrees();
};

// Each row gives a target, the tree as describe() writes it, and the messages in order. The
// strings pass through two layers of escaping: the C++ compiler strips the first, and the target's
// own escapes are left for the parser.
void tst_SurveyTarget::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("messages");

    const QStringList term{termMessage()};

    // Terms.
    QTest::newRow("source field") << QStringLiteral("startCount.value >= 5")
                                  << QStringLiteral("GreaterOrEqual(SourceField(startCount.value), Literal(int:5))") << term;
    QTest::newRow("list item") << QStringLiteral("screens[0].dpi >= 96")
                               << QStringLiteral("GreaterOrEqual(ListItemField(screens[int:0].dpi), Literal(int:96))") << term;
    // Spaces fill the text to exactly 32768 characters, the longest that is accepted. The row one
    // character longer is among the failures.
    QTest::newRow("padded to the length bound") << QStringLiteral("a.x == 1").leftJustified(32 * 1024)
                                                << QStringLiteral("Equal(SourceField(a.x), Literal(int:1))") << term;
    QTest::newRow("map item") << QStringLiteral("src[\"x\"].field == 1")
                              << QStringLiteral("Equal(MapItemField(src[QString:\"x\"].field), Literal(int:1))") << term;
    QTest::newRow("map item with escapes") << QStringLiteral("src[\"a\\\"b\"].f == 1")
                                           << QStringLiteral("Equal(MapItemField(src[QString:\"a\"b\"].f), Literal(int:1))") << term;
    // White space, line ends included, may stand between any two tokens, even on both sides of the
    // dot.
    QTest::newRow("spaced tokens") << QStringLiteral(" a . x\t==\r\n1 ")
                                   << QStringLiteral("Equal(SourceField(a.x), Literal(int:1))") << term;
    QTest::newRow("no spaces") << QStringLiteral("a.x==b.y") << QStringLiteral("Equal(SourceField(a.x), SourceField(b.y))") << term;
    QTest::newRow("identifier characters") << QStringLiteral("_a1.B_2 == 1")
                                           << QStringLiteral("Equal(SourceField(_a1.B_2), Literal(int:1))") << term;

    // Keywords are whole lower-case words only.
    QTest::newRow("true literal") << QStringLiteral("true == 1") << QStringLiteral("Equal(Literal(bool:true), Literal(int:1))") << term;
    QTest::newRow("false literal") << QStringLiteral("a.x != false")
                                   << QStringLiteral("NotEqual(SourceField(a.x), Literal(bool:false))") << term;
    // Neither true1 nor falsey is cut into a keyword and a rest, and capitalised True and False
    // are ordinary identifiers.
    QTest::newRow("keyword prefixes") << QStringLiteral("true1.falsey == True.False")
                                      << QStringLiteral("Equal(SourceField(true1.falsey), SourceField(True.False))") << term;
    QTest::newRow("two literals") << QStringLiteral("1 == 1") << QStringLiteral("Equal(Literal(int:1), Literal(int:1))") << term;

    // Numbers.
    QTest::newRow("exponent after point") << QStringLiteral("a.x == 1.e5")
                                          << QStringLiteral("Equal(SourceField(a.x), Literal(double:100000))") << term;
    // A number may begin with its point: .5e3 is 0.5 * 1000 = 500.
    QTest::newRow("leading point") << QStringLiteral(".5e3 == a.x")
                                   << QStringLiteral("Equal(Literal(double:500), SourceField(a.x))") << term;
    QTest::newRow("trailing point") << QStringLiteral("a.x < 1.") << QStringLiteral("Less(SourceField(a.x), Literal(double:1))") << term;
    QTest::newRow("negative exponent") << QStringLiteral("a.x > -.5E-1")
                                       << QStringLiteral("Greater(SourceField(a.x), Literal(double:-0.050000000000000003))") << term;
    QTest::newRow("signed exponent") << QStringLiteral("a.x <= 2.5e+2")
                                     << QStringLiteral("LessOrEqual(SourceField(a.x), Literal(double:250))") << term;
    QTest::newRow("negative integer") << QStringLiteral("a.x == -1") << QStringLiteral("Equal(SourceField(a.x), Literal(int:-1))") << term;
    QTest::newRow("plus integer") << QStringLiteral("a.x == +7") << QStringLiteral("Equal(SourceField(a.x), Literal(int:7))") << term;
    QTest::newRow("sign after operator") << QStringLiteral("a.x>=-2.5")
                                         << QStringLiteral("GreaterOrEqual(SourceField(a.x), Literal(double:-2.5))") << term;
    // The sign is read as part of the number. Converting 2147483648 first and negating afterwards
    // would leave the int range and give a qlonglong, but the smallest int is expected to stay an
    // int.
    QTest::newRow("int limits") << QStringLiteral("-2147483648 < 2147483647")
                                << QStringLiteral("Less(Literal(int:-2147483648), Literal(int:2147483647))") << term;
    // An integer takes the narrowest type that holds it: 3000000000 is above 2147483647, so it
    // becomes a qlonglong.
    QTest::newRow("beyond int") << QStringLiteral("a.x == 3000000000")
                                << QStringLiteral("Equal(SourceField(a.x), Literal(qlonglong:3000000000))") << term;
    // The value -1e20 lies below the 64-bit minimum of about -9.2e18, so the literal falls back to
    // a double instead of wrapping around.
    QTest::newRow("beyond 64 bits") << QStringLiteral("a.x < -100000000000000000000")
                                    << QStringLiteral("Less(SourceField(a.x), Literal(double:-1e+20))") << term;
    // The largest finite double is about 1.8e308, so 1.e400 becomes infinity and the parse still
    // succeeds.
    QTest::newRow("double overflow") << QStringLiteral("a.x < 1.e400")
                                     << QStringLiteral("Less(SourceField(a.x), Literal(double:inf))") << term;
    // The value 1e-403 is smaller than the smallest double above zero, about 4.9e-324, and becomes
    // 0.
    QTest::newRow("double underflow") << QStringLiteral("a.x > 0.001e-400")
                                      << QStringLiteral("Greater(SourceField(a.x), Literal(double:0))") << term;
    // An index that does not fit an int turns into -1, which lies outside every list. Truncating
    // it could have selected a real element by accident.
    QTest::newRow("index beyond int") << QStringLiteral("a[99999999999].x == 1")
                                      << QStringLiteral("Equal(ListItemField(a[int:-1].x), Literal(int:1))") << term;
    QTest::newRow("negative index") << QStringLiteral("a[-1].x == 1")
                                    << QStringLiteral("Equal(ListItemField(a[int:-1].x), Literal(int:1))") << term;

    // Strings.
    QTest::newRow("escaped quote") << QStringLiteral("a.x == \"a\\\"b\"")
                                   << QStringLiteral("Equal(SourceField(a.x), Literal(QString:\"a\"b\"))") << term;
    QTest::newRow("escaped tab and newline") << QStringLiteral("a.x == \"\\t\\n\"")
                                             << QStringLiteral("Equal(SourceField(a.x), Literal(QString:\"\t\n\"))") << term;
    QTest::newRow("escaped backslash") << QStringLiteral("a.x == \"a\\\\b\"")
                                       << QStringLiteral("Equal(SourceField(a.x), Literal(QString:\"a\\b\"))") << term;
    QTest::newRow("empty string") << QStringLiteral("a.x == \"\"")
                                  << QStringLiteral("Equal(SourceField(a.x), Literal(QString:\"\"))") << term;
    QTest::newRow("raw line feed and non-ASCII") << QStringLiteral("a.x == \"\u00e9\n\u20ac\"")
                                                 << QStringLiteral("Equal(SourceField(a.x), Literal(QString:\"\u00e9\n\u20ac\"))") << term;
    QTest::newRow("operators inside string") << QStringLiteral("\"a && b\" == \"(x)\"")
                                             << QStringLiteral("Equal(Literal(QString:\"a && b\"), Literal(QString:\"(x)\"))") << term;

    // Operators: the longest match wins.
    QTest::newRow("not equal") << QStringLiteral("a.x != 1") << QStringLiteral("NotEqual(SourceField(a.x), Literal(int:1))") << term;
    QTest::newRow("less") << QStringLiteral("a.x<1") << QStringLiteral("Less(SourceField(a.x), Literal(int:1))") << term;
    QTest::newRow("less or equal") << QStringLiteral("a.x<=1") << QStringLiteral("LessOrEqual(SourceField(a.x), Literal(int:1))") << term;
    QTest::newRow("greater") << QStringLiteral("a.x>1") << QStringLiteral("Greater(SourceField(a.x), Literal(int:1))") << term;
    QTest::newRow("greater or equal") << QStringLiteral("a.x>=1")
                                      << QStringLiteral("GreaterOrEqual(SourceField(a.x), Literal(int:1))") << term;

    // Precedence, associativity and grouping.
    const QString a = QStringLiteral("Equal(SourceField(a.x), Literal(int:1))");
    // With a above and c below, these are the three comparisons that the precedence rows put
    // together in different groupings.
    const QString b = QStringLiteral("Equal(SourceField(b.y), Literal(int:2))");
    const QString c = QStringLiteral("Equal(SourceField(c.z), Literal(int:3))");
    const QStringList threeTerms{termMessage(), termMessage(), termMessage()};
    // Since && binds tighter than ||, the second and third comparisons form a group although the
    // || comes first in the text.
    QTest::newRow("or then and") << QStringLiteral("a.x == 1 || b.y == 2 && c.z == 3")
                                 << QStringLiteral("Or(%1, And(%2, %3))").arg(a, b, c) << threeTerms;
    QTest::newRow("and then or") << QStringLiteral("a.x == 1 && b.y == 2 || c.z == 3")
                                 << QStringLiteral("Or(And(%1, %2), %3)").arg(a, b, c) << threeTerms;
    QTest::newRow("parenthesised or") << QStringLiteral("(a.x == 1 || b.y == 2) && c.z == 3")
                                      << QStringLiteral("And(Or(%1, %2), %3)").arg(a, b, c) << threeTerms;
    QTest::newRow("parenthesised right") << QStringLiteral("a.x == 1 && (b.y == 2 || c.z == 3)")
                                         << QStringLiteral("And(%1, Or(%2, %3))").arg(a, b, c) << threeTerms;
    // Left associativity decides the shape of long chains: each further operator becomes the new
    // root with the previous tree on its left. deepChains() relies on that shape to get a deep
    // tree.
    QTest::newRow("and is left-associative") << QStringLiteral("a.x == 1 && b.y == 2 && c.z == 3")
                                             << QStringLiteral("And(And(%1, %2), %3)").arg(a, b, c) << threeTerms;
    QTest::newRow("or is left-associative") << QStringLiteral("a.x == 1 || b.y == 2 || c.z == 3")
                                            << QStringLiteral("Or(Or(%1, %2), %3)").arg(a, b, c) << threeTerms;
    // Parentheses affect grouping alone and leave no node of their own.
    QTest::newRow("redundant parentheses") << QStringLiteral("((a.x == 1))") << a << term;

    // Messages that do not stop the parse.
    QTest::newRow("stray sign") << QStringLiteral("+ 1 == 1") << QStringLiteral("Equal(Literal(int:1), Literal(int:1))")
                                << QStringList{unexpected("+"), termMessage()};
    // An exclamation mark without an equals sign after it is no operator. It is reported and
    // skipped, not read as a negation, so the comparison keeps its plain meaning.
    QTest::newRow("stray exclamation mark") << QStringLiteral("!a.x == 1") << QStringLiteral("Equal(SourceField(a.x), Literal(int:1))")
                                            << QStringList{unexpected("!"), termMessage()};
    // The comparison is complete before the accented letter is read, so TERM comes ahead of the
    // warnings for its two bytes.
    QTest::newRow("non-ASCII at the end") << QStringLiteral("a.x == 1 \u00e9") << QStringLiteral("Equal(SourceField(a.x), Literal(int:1))")
                                          << QStringList{termMessage(), unexpected("\\xc3"), unexpected("\\xa9")};
}

void tst_SurveyTarget::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, tree);
    QFETCH(QStringList, messages);

    SurveyTargetParser parser;
    bool parsed = false;
    // The checks come after the capture has ended, since a failure reported inside it would go
    // into the captured output.
    const ParseOutput output = captureOutput([&] { parsed = parser.parse(text); });
    QVERIFY(parsed);
    QCOMPARE(describe(parser.expression()), tree);
    QCOMPARE(output.messages, messages);
    QCOMPARE(output.standardOutput, QByteArray());
}

// Each row gives a text that must be refused, the messages in order, and the offset where the
// parse gave up. Characters that fit no token are skipped with a warning, so the offset points at
// the next real token that did not fit, or at the end of the text.
void tst_SurveyTarget::parseFailure_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("messages");
    // Where the parse stopped: the UTF-8 offset of the token it could not take.
    QTest::addColumn<int>("offset");

    const QString syntax = parserError("syntax error");
    // For texts whose first comparison was complete before the error. It has been reported by
    // then, although the parse as a whole fails.
    const QStringList termThenSyntax{termMessage(), syntax};

    QTest::newRow("empty") << QString() << QStringList{syntax} << 0;
    // White space is skipped, so the error is found at the end of the text, after its 5
    // characters.
    QTest::newRow("blank") << QStringLiteral(" \t\r\n ") << QStringList{syntax} << 5;
    // A field alone is no target. The missing operator is noticed at the end of the text, after 16
    // characters.
    QTest::newRow("lone term") << QStringLiteral("startCount.value") << QStringList{syntax} << 16;
    QTest::newRow("lone literal") << QStringLiteral("1") << QStringList{syntax} << 1;
    QTest::newRow("missing right operand") << QStringLiteral("a.x ==") << QStringList{syntax} << 6;
    QTest::newRow("double index") << QStringLiteral("screens[1.5].dpi == 1") << QStringList{syntax} << 8;
    QTest::newRow("identifier index") << QStringLiteral("screens[i].dpi == 1") << QStringList{syntax} << 8;
    QTest::newRow("index without field") << QStringLiteral("screens[0] == 1") << QStringList{syntax} << 11;
    QTest::newRow("two indexes") << QStringLiteral("a[0][1].x == 1") << QStringList{syntax} << 4;
    QTest::newRow("two fields") << QStringLiteral("a.x.y == 1") << QStringList{syntax} << 3;
    // A comparison cannot be an operand of another one. The first is complete when the second ==
    // arrives at offset 11.
    QTest::newRow("chained comparison") << QStringLiteral("a.x == b.y == c.z") << termThenSyntax << 11;
    QTest::newRow("parenthesised term") << QStringLiteral("(a.x) == 1") << QStringList{syntax} << 4;
    QTest::newRow("keyword as field") << QStringLiteral("x.true == 1") << QStringList{syntax} << 2;
    // Without a point the digits end at the e, so this reads as the number 1 followed by the
    // identifier e5 at offset 8.
    QTest::newRow("exponent without point") << QStringLiteral("a.x == 1e5") << termThenSyntax << 8;
    // There is no subtraction: the minus sign belongs to the second number, so two numbers stand
    // side by side and -2 at offset 8 is the surplus token.
    QTest::newRow("two numbers") << QStringLiteral("a.x == 1-2") << termThenSyntax << 8;
    QTest::newRow("dangling and") << QStringLiteral("a.x == 1 &&") << termThenSyntax << 11;
    QTest::newRow("dangling or") << QStringLiteral("a.x == 1 ||") << termThenSyntax << 11;
    QTest::newRow("unclosed parenthesis") << QStringLiteral("(a.x == 1") << termThenSyntax << 9;
    QTest::newRow("extra parenthesis") << QStringLiteral("a.x == 1)") << termThenSyntax << 8;
    QTest::newRow("empty parentheses") << QStringLiteral("()") << QStringList{syntax} << 1;
    // The single equals sign is skipped, which leaves the number at offset 6 where an operator was
    // needed.
    QTest::newRow("single equals") << QStringLiteral("a.x = 1") << QStringList{unexpected("="), syntax} << 6;
    QTest::newRow("single ampersand") << QStringLiteral("a.x == 1 & b.y == 2")
                                      << QStringList{termMessage(), unexpected("&"), syntax} << 11;
    QTest::newRow("single bar") << QStringLiteral("a.x == 1 | b.y == 2") << QStringList{termMessage(), unexpected("|"), syntax} << 11;
    QTest::newRow("comment") << QStringLiteral("a.x == 1 # note") << QStringList{termMessage(), unexpected("#"), syntax} << 11;
    // With an escape it does not know, the text is not taken as a string. The opening quote and
    // the backslash are skipped, r becomes an identifier, the closing quote is skipped too, and
    // the parse fails at the end, offset 11, where r still lacks its field.
    QTest::newRow("unknown escape") << QStringLiteral("a.x == \"\\r\"")
                                    << QStringList{unexpected("\""), unexpected("\\"), unexpected("\""), syntax} << 11;
    QTest::newRow("unclosed string") << QStringLiteral("a.x == \"abc")
                                     << QStringList{unexpected("\""), syntax} << 11;
    // The offset counts UTF-8 bytes: the accented letter takes two, so the dot behind it is at 2
    // and not at 1.
    QTest::newRow("non-ASCII identifier") << QStringLiteral("\u00e9.x == 1")
                                          << QStringList{unexpected("\\xc3"), unexpected("\\xa9"), syntax} << 2;

    // Garbage costs a handful of warnings however long it is, and a text past the bound none.
    QTest::newRow("32 KiB of garbage") << QString(32 * 1024, QLatin1Char('#'))
                                           << (QStringList(5, unexpected("#")) << syntax) << 5;
    // The length is checked before anything is read, so the single message is the refusal and the
    // offset stays 0.
    QTest::newRow("past the length bound") << QStringLiteral("a.x == 1").leftJustified(32 * 1024 + 1)
                                           << QStringList{refusedLength(32 * 1024 + 1)} << 0;
}

void tst_SurveyTarget::parseFailure()
{
    QFETCH(QString, text);
    QFETCH(QStringList, messages);
    QFETCH(int, offset);

    SurveyTargetParser parser;
    // Starts as the opposite of what is expected, so the test cannot pass unless the assignment in
    // the lambda takes place.
    bool parsed = true;
    const ParseOutput output = captureOutput([&] { parsed = parser.parse(text); });
    QVERIFY(!parsed);
    QVERIFY(!parser.expression());
    QCOMPARE(output.messages, messages);
    QCOMPARE(output.standardOutput, QByteArray());
    // QCOMPARE wants both sides to have the same type, hence the conversion of the int column.
    QCOMPARE(parser.errorOffset(), qsizetype(offset));
}

// A NUL character ends the target. What follows it would be a syntax error, a lone identifier
// after &&, so a successful parse proves that the rest was not read.
void tst_SurveyTarget::parseStopsAtNul()
{
    SurveyTargetParser parser;
    QString text = QStringLiteral("a.x == 1");
    text.append(QChar(0));
    text.append(QStringLiteral(" && garbage"));
    bool parsed = false;
    const ParseOutput output = captureOutput([&] { parsed = parser.parse(text); });
    QVERIFY(parsed);
    QCOMPARE(describe(parser.expression()), QStringLiteral("Equal(SourceField(a.x), Literal(int:1))"));
    QCOMPARE(output.messages, QStringList{termMessage()});
}

// Nests a comparison in parentheses up to and past the size of the parser's stack. The limit has
// to show as a clean failure with a message, without a tree.
void tst_SurveyTarget::parseStackBounds_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QStringList>("messages");

    // Each open parenthesis takes one stack entry; the comparison inside
    // needs four more with the initial state: 9995 parentheses fill 9999
    // entries, one more would fill all 10000.
    const QString none;
    QTest::newRow("beyond the initial stack") << none << 300 << true << QStringList{termMessage()};
    // The text has 2 * 9995 + 8 = 19998 characters, well under the length bound of 32768. The
    // parser's stack is what these neighbouring rows test, not the length.
    QTest::newRow("largest stack") << none << 9995 << true << QStringList{termMessage()};
    QTest::newRow("exhausted") << none << 9996 << false << QStringList{parserError("memory exhausted")};
    // Far beyond is far too long to be read at all.
    QTest::newRow("far beyond") << none << 100000 << false << QStringList{refusedLength(2 * 100000 + 8)};
    // The comparison already built is released with the failed parse.
    QTest::newRow("exhausted after a comparison") << QStringLiteral("a.x == 1 && ") << 10000 << false
                                                  << QStringList{termMessage(), parserError("memory exhausted")};
}

void tst_SurveyTarget::parseStackBounds()
{
    QFETCH(QString, prefix);
    QFETCH(int, depth);
    QFETCH(bool, parses);
    QFETCH(QStringList, messages);

    SurveyTargetParser parser;
    bool parsed = !parses;
    const QString text = prefix + nested(depth, QStringLiteral("a.x == 1"));
    const ParseOutput output = captureOutput([&] { parsed = parser.parse(text); });
    QCOMPARE(parsed, parses);
    // A failed parse must leave no partial tree behind, even when a comparison had been built
    // before the stack ran out.
    QCOMPARE(parser.expression() != nullptr, parses);
    QCOMPARE(output.messages, messages);
}

// One parser takes a good, a bad and another good target in turn. The failure has to drop the
// earlier tree, and the last success has to replace the error offset of 6 with -1.
void tst_SurveyTarget::parserReuse()
{
    SurveyTargetParser parser;
    captureOutput([&] {
        QVERIFY(parser.parse(QStringLiteral("a.x == 1")));
        QVERIFY(parser.expression());
        QVERIFY(!parser.parse(QStringLiteral("a.x ==")));
        QVERIFY(!parser.expression());
        QCOMPARE(parser.errorOffset(), qsizetype(6));
        QVERIFY(parser.parse(QStringLiteral("b.y != 2")));
    });
    QCOMPARE(parser.errorOffset(), qsizetype(-1));
    QCOMPARE(describe(parser.expression()), QStringLiteral("NotEqual(SourceField(b.y), Literal(int:2))"));
}

void tst_SurveyTarget::parsersInParallel()
{
    // A parse keeps its state to itself: parsers in several threads at once
    // build the same trees as one alone.
    const QStringList texts{QStringLiteral("a.x == 1 || b[0].y != \"s\" && c[\"k\"].z >= 2.5"),
                            QStringLiteral("(a.x < -3 || true == 1) && d.size == 0"), QStringLiteral("a.x == 1 &&"),
                            QStringLiteral("\u00e9.x == 1 # note")};
    // Trees from a single thread, with an empty entry for each text that fails to parse, as the
    // last two do. A thread that wrongly parses one of those is therefore counted as well.
    QStringList expected;
    captureOutput([&] {
        for (const QString &text : texts) {
            SurveyTargetParser parser;
            expected.append(parser.parse(text) ? describe(parser.expression()) : QString());
        }
    });

    // One counter per thread. Each thread writes to its own element, so no lock is needed, and the
    // sum is taken after all have ended.
    std::vector<int> mismatches(4, 0);
    captureOutput([&] {
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            // The thread number is captured by value because the loop variable moves on while the
            // thread runs. The rest is shared by reference and outlives the threads, which are
            // joined below.
            threads.emplace_back(QThread::create([&, t] {
                SurveyTargetParser parser;
                for (int i = 0; i < 2000; ++i) {
                    // Adding the thread number staggers the texts: at i = 0 the four threads take
                    // texts 0, 1, 2 and 3, so good and bad targets are parsed at the same time.
                    const int n = (i + t) % texts.size();
                    const QString tree = parser.parse(texts.at(n)) ? describe(parser.expression()) : QString();
                    if (tree != expected.at(n))
                        ++mismatches[t];
                }
            }));
            threads.back()->start();
        }
        // Joined inside the capture, because messages from a thread still running afterwards would
        // no longer be collected.
        for (auto &thread : threads)
            thread->wait();
    });
    QCOMPARE(std::accumulate(mismatches.cbegin(), mismatches.cend(), 0), 0);
}

void tst_SurveyTarget::identifiersOverManyParses()
{
    // More names than a parse can share, long ones, and names of equal length
    // that differ in their last letter, parsed again after other targets:
    // every field names what its own text says.
    const QString longName(64, QLatin1Char('l'));
    // One character longer than the name above, and the list also has a 64-character name that
    // differs from the first in its last letter. Names compared by a prefix or by length alone
    // would be mixed up.
    const QString longerName(65, QLatin1Char('l'));
    QStringList names{longName, longerName, longName.left(63) + QLatin1Char('m'), QStringLiteral("ab"),
                      QStringLiteral("ac"), QStringLiteral("ba")};
    // Six names are chosen by hand, so the loop adds source0 to source17 to reach 24.
    for (int i = 0; names.size() < 24; ++i)
        names.append(QStringLiteral("source%1").arg(i));

    QString text;
    QString tree;
    for (int i = 0; i < names.size(); ++i) {
        // Shifting by five pairs each source with a different name as its field and uses every
        // name in both places. The first pair is names 0 and 5, and from i = 19 on the index wraps
        // around to the start.
        const QString field = names.at((i + 5) % names.size());
        const QString comparison = names.at(i) + QLatin1Char('.') + field + QStringLiteral(" == %1").arg(i);
        // The two-string form of arg() replaces both places at once, and the number then goes into
        // the remaining one.
        const QString described = QStringLiteral("Equal(SourceField(%1.%2), Literal(int:%3))").arg(names.at(i), field).arg(i);
        text += i == 0 ? comparison : QStringLiteral(" && ") + comparison;
        // Wraps the tree so far as the left operand, which mirrors the left associativity of &&.
        tree = i == 0 ? described : QStringLiteral("And(%1, %2)").arg(tree, described);
    }
    QStringList reversed = names;
    std::reverse(reversed.begin(), reversed.end());
    // The join puts .x == 1 after every name but the last. Reversed, the last is the first of the
    // names, and it alone gets the field y, which the check in the loop looks for.
    const QString other = reversed.join(QStringLiteral(".x == 1 || ")) + QStringLiteral(".y == 2");

    captureOutput([&] {
        SurveyTargetParser parser;
        // Alternating the two targets on one parser would show names left over from the previous
        // parse.
        for (int round = 0; round < 3; ++round) {
            QVERIFY(parser.parse(text));
            QCOMPARE(describe(parser.expression()), tree);
            QVERIFY(parser.parse(other));
            QVERIFY(describe(parser.expression()).contains(QStringLiteral("SourceField(%1.y)").arg(names.first())));
        }
    });
}

// Under a locale with a decimal comma, C library conversions such as strtod() would stop at the
// point and read 1.5 as 1. The parser has to read the point whatever the process locale is.
void tst_SurveyTarget::numbersIgnoreLocale()
{
    // Systems spell the same locale differently and may have just one of them installed, so
    // several names are tried in turn.
    const char *const commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"};
    // The returned pointer refers to storage that a later setlocale() call may overwrite, so the
    // name is copied into a byte array.
    const QByteArray previous = std::setlocale(LC_NUMERIC, nullptr);
    const char *found = nullptr;
    for (const char *name : commaLocales) {
        // A null result means that the locale is not available and the current one is unchanged.
        if (std::setlocale(LC_NUMERIC, name)) {
            found = name;
            break;
        }
    }
    if (!found)
        QSKIP("no locale with a decimal comma is installed");

    SurveyTargetParser parser;
    bool parsed = false;
    captureOutput([&] { parsed = parser.parse(QStringLiteral("a.x == 1.5")); });
    // Restored before the checks, because a failing check returns at once and would leave the
    // comma locale set for the tests that follow.
    std::setlocale(LC_NUMERIC, previous.constData());
    QVERIFY(parsed);
    QCOMPARE(describe(parser.expression()), QStringLiteral("Equal(SourceField(a.x), Literal(double:1.5))"));
}

// Besides the result, each row lists the sources the evaluator must ask, in order and without
// repeats, and the number of debug messages. Each term with a string key in brackets logs one
// message, whether or not the lookup succeeds.
void tst_SurveyTarget::evaluate_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<int>("mapItemMessages");

    const QStringList none;
    const QStringList startCount{QStringLiteral("startCount")};
    const QStringList nosuch{QStringLiteral("nosuch")};
    const QStringList screens{QStringLiteral("screens")};

    // An unregistered source fails every operator, but has the size 0.
    QTest::newRow("unregistered ==") << QStringLiteral("nosuch.value == 1") << false << nosuch << 0;
    // Without a value even != is false. A target that excludes one value therefore does not match
    // where nothing is known.
    QTest::newRow("unregistered !=") << QStringLiteral("nosuch.value != 1") << false << nosuch << 0;
    QTest::newRow("unregistered <") << QStringLiteral("nosuch.value < 1") << false << nosuch << 0;
    QTest::newRow("unregistered >=") << QStringLiteral("nosuch.value >= 1") << false << nosuch << 0;
    QTest::newRow("unregistered size") << QStringLiteral("nosuch.size == 0") << true << nosuch << 0;
    QTest::newRow("unregistered list item") << QStringLiteral("nosuch[0].x != 1") << false << nosuch << 0;

    // Numbers compare across int and double; strings never against numbers.
    QTest::newRow("int >=") << QStringLiteral("startCount.value >= 5") << true << startCount << 0;
    QTest::newRow("int ==") << QStringLiteral("startCount.value == 5") << true << startCount << 0;
    QTest::newRow("int >") << QStringLiteral("startCount.value > 5") << false << startCount << 0;
    QTest::newRow("int <") << QStringLiteral("startCount.value < 6") << true << startCount << 0;
    QTest::newRow("int <=") << QStringLiteral("startCount.value <= 4") << false << startCount << 0;
    QTest::newRow("int !=") << QStringLiteral("startCount.value != 5") << false << startCount << 0;
    QTest::newRow("int >= double") << QStringLiteral("startCount.value >= 4.5") << true << startCount << 0;
    QTest::newRow("int < double") << QStringLiteral("startCount.value < 5.5") << true << startCount << 0;
    QTest::newRow("int < qlonglong") << QStringLiteral("startCount.value < 3000000000") << true << startCount << 0;
    QTest::newRow("int == string") << QStringLiteral("startCount.value == \"5\"") << false << startCount << 0;
    // Operands of types that do not compare make != false too, so == and != are not opposites
    // here.
    QTest::newRow("int != string") << QStringLiteral("startCount.value != \"5\"") << false << startCount << 0;
    QTest::newRow("string == int") << QStringLiteral("platform.five == 5") << false << QStringList{QStringLiteral("platform")} << 0;
    QTest::newRow("string ==") << QStringLiteral("platform.os == \"linux\"") << true << QStringList{QStringLiteral("platform")} << 0;
    QTest::newRow("string !=") << QStringLiteral("platform.os != \"windows\"") << true << QStringList{QStringLiteral("platform")} << 0;
    QTest::newRow("string <") << QStringLiteral("platform.os < \"m\"") << true << QStringList{QStringLiteral("platform")} << 0;
    // The platform source is asked once although both operands come from it. As strings, "linux"
    // sorts after "5".
    QTest::newRow("string > field") << QStringLiteral("platform.os > platform.five") << true
                                    << QStringList{QStringLiteral("platform")} << 0;

    // Lists.
    QTest::newRow("list size") << QStringLiteral("screens.size == 3") << true << screens << 0;
    QTest::newRow("list item") << QStringLiteral("screens[2].dpi == 144") << true << screens << 0;
    QTest::newRow("first list item") << QStringLiteral("screens[0].dpi < screens[1].dpi") << true << screens << 0;
    QTest::newRow("list item string") << QStringLiteral("screens[2].name == \"HDMI-1\"") << true << screens << 0;
    // The first screen has no name, and a missing field behaves like a missing source: != is false
    // as well.
    QTest::newRow("list item missing field") << QStringLiteral("screens[0].name != \"x\"") << false << screens << 0;
    QTest::newRow("list index too large") << QStringLiteral("screens[3].dpi != 0") << false << screens << 0;
    QTest::newRow("list index negative") << QStringLiteral("screens[-1].dpi != 0") << false << screens << 0;
    QTest::newRow("list field") << QStringLiteral("screens.dpi != 0") << false << screens << 0;
    QTest::newRow("list of scalars") << QStringLiteral("scalars[0].x != 0") << false << QStringList{QStringLiteral("scalars")} << 0;
    QTest::newRow("list of hashes") << QStringLiteral("hashList[0].k == 7") << true << QStringList{QStringLiteral("hashList")} << 0;
    QTest::newRow("string list size") << QStringLiteral("strings.size == 2") << true << QStringList{QStringLiteral("strings")} << 0;
    QTest::newRow("int list size") << QStringLiteral("ints.size == 4") << true << QStringList{QStringLiteral("ints")} << 0;
    QTest::newRow("json object field") << QStringLiteral("json.value == 4") << true << QStringList{QStringLiteral("json")} << 0;
    QTest::newRow("json object size") << QStringLiteral("json.size == 2") << true << QStringList{QStringLiteral("json")} << 0;
    QTest::newRow("json array size") << QStringLiteral("jsonList.size == 2") << true << QStringList{QStringLiteral("jsonList")} << 0;
    QTest::newRow("json array item") << QStringLiteral("jsonList[0].dpi == 96") << true << QStringList{QStringLiteral("jsonList")} << 0;
    QTest::newRow("typed map field") << QStringLiteral("typedMap.b == 2") << true << QStringList{QStringLiteral("typedMap")} << 0;

    // A string or byte array is no list: its size is that of an empty map.
    QTest::newRow("string size") << QStringLiteral("text.size == 0") << true << QStringList{QStringLiteral("text")} << 0;
    // The text hello has five characters, but they are not counted as elements.
    QTest::newRow("string length") << QStringLiteral("text.size == 5") << false << QStringList{QStringLiteral("text")} << 0;
    QTest::newRow("string item") << QStringLiteral("text[0].x != 1") << false << QStringList{QStringLiteral("text")} << 0;
    QTest::newRow("bytes size") << QStringLiteral("bytes.size == 0") << true << QStringList{QStringLiteral("bytes")} << 0;

    // Maps.
    QTest::newRow("map size") << QStringLiteral("counted.size == 3") << true << QStringList{QStringLiteral("counted")} << 0;
    QTest::newRow("map own size") << QStringLiteral("sized.size == 42") << true << QStringList{QStringLiteral("sized")} << 0;
    QTest::newRow("nested map entry") << QStringLiteral("nested.inner != 1") << false << QStringList{QStringLiteral("nested")} << 0;
    QTest::newRow("nested map size") << QStringLiteral("nestedSize.size == 3") << true
                                     << QStringList{QStringLiteral("nestedSize")} << 0;
    QTest::newRow("list entry") << QStringLiteral("listEntry.list == 1") << false << QStringList{QStringLiteral("listEntry")} << 0;
    QTest::newRow("missing key") << QStringLiteral("counted.d != 1") << false << QStringList{QStringLiteral("counted")} << 0;
    QTest::newRow("hash entry") << QStringLiteral("hash.k == 7") << true << QStringList{QStringLiteral("hash")} << 0;
    QTest::newRow("hash size") << QStringLiteral("hash.size == 1") << true << QStringList{QStringLiteral("hash")} << 0;

    // Map items.
    const QStringList items{QStringLiteral("items")};
    QTest::newRow("map item") << QStringLiteral("items[\"x\"].field == 3") << true << items << 1;
    QTest::newRow("map item of hash") << QStringLiteral("items[\"h\"].k == 7") << true << items << 1;
    QTest::newRow("map item not a map") << QStringLiteral("items[\"y\"].field != 5") << false << items << 1;
    QTest::newRow("map item missing") << QStringLiteral("items[\"z\"].field != 0") << false << items << 1;
    QTest::newRow("map item missing field") << QStringLiteral("items[\"x\"].other != 0") << false << items << 1;
    // A string key applied to a list finds nothing, even if the key looks like a valid index. The
    // lookup is still logged.
    QTest::newRow("map item of list") << QStringLiteral("screens[\"0\"].dpi != 0") << false << screens << 1;

    // Literals alone ask no source.
    QTest::newRow("literals ==") << QStringLiteral("1 == 1") << true << none << 0;
    // A bool takes part in comparisons as a number, unlike a string: true equals 1 here, while "1"
    // in the row below does not.
    QTest::newRow("bool against int") << QStringLiteral("true == 1") << true << none << 0;
    QTest::newRow("literal strings") << QStringLiteral("\"a\" < \"b\"") << true << none << 0;
    QTest::newRow("literal string against int") << QStringLiteral("\"1\" == 1") << false << none << 0;
    QTest::newRow("literal double") << QStringLiteral("1.5 > 1") << true << none << 0;

    // Order of work, short-circuit and cache.
    QTest::newRow("and stops at false") << QStringLiteral("nosuch.x == 1 && startCount.value == 5") << false << nosuch << 0;
    QTest::newRow("or stops at true") << QStringLiteral("startCount.value == 5 || nosuch.x == 1") << true << startCount << 0;
    QTest::newRow("and goes on") << QStringLiteral("startCount.value == 5 && screens.size == 3") << true
                                 << QStringList{QStringLiteral("startCount"), QStringLiteral("screens")} << 0;
    QTest::newRow("or goes on") << QStringLiteral("startCount.value == 4 || screens.size == 2") << false
                                << QStringList{QStringLiteral("startCount"), QStringLiteral("screens")} << 0;
    // The screens count of 3 is less than the start count of 5, and the order of the requests
    // shows that the left operand is evaluated first.
    QTest::newRow("left operand first") << QStringLiteral("screens.size < startCount.value") << true
                                        << QStringList{QStringLiteral("screens"), QStringLiteral("startCount")} << 0;
    QTest::newRow("asked once") << QStringLiteral("startCount.value > 1 && startCount.value < 10 && startCount.value == 5")
                                << true << startCount << 0;
    // The absence of a source is remembered like a value, so three terms over the same missing
    // source cost one request.
    QTest::newRow("unregistered asked once") << QStringLiteral("nosuch.a == 1 || nosuch.b == 1 || nosuch.size == 0") << true
                                             << nosuch << 0;
    QTest::newRow("precedence") << QStringLiteral("startCount.value == 1 || startCount.value == 5 && nosuch.x == 1") << false
                                << QStringList{QStringLiteral("startCount"), QStringLiteral("nosuch")} << 0;
    QTest::newRow("grouping") << QStringLiteral("(startCount.value == 1 || startCount.value == 5) && nosuch.size == 0") << true
                              << QStringList{QStringLiteral("startCount"), QStringLiteral("nosuch")} << 0;
    QTest::newRow("right-nested") << QStringLiteral("startCount.value == 5 && (nosuch.x == 1 || (screens.size == 3 && items.y == 5))")
                                  << true
                                  << QStringList{QStringLiteral("startCount"), QStringLiteral("nosuch"), QStringLiteral("screens"),
                                                 QStringLiteral("items")}
                                  << 0;
}

void tst_SurveyTarget::evaluate()
{
    QFETCH(QString, target);
    QFETCH(bool, result);
    QFETCH(QStringList, requests);
    QFETCH(int, mapItemMessages);

    SurveyTargetParser parser;
    bool parsed = false;
    // Parsing runs under its own capture, so its TERM messages are not counted with those of the
    // evaluation.
    captureOutput([&] { parsed = parser.parse(target); });
    QVERIFY(parsed);

    TestDataProvider provider;
    fillSources(provider);
    SurveyTargetEvaluator evaluator;
    evaluator.setDataProvider(&provider);

    // The list is shared by all rows and would otherwise still hold messages of the previous one.
    debugMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectDebugMessages);
    const bool value = evaluator.evaluate(parser.expression());
    // Put back before the checks, so messages from then on take their normal way.
    qInstallMessageHandler(previous);

    QCOMPARE(value, result);
    QCOMPARE(provider.requests, requests);
    QCOMPARE(debugMessages.size(), mapItemMessages);
}

// Pins the exact text that a lookup by key logs: the item found, the whole source and the key, in
// that order. The source is smaller than the one in fillSources() to keep the text short.
void tst_SurveyTarget::mapItemDebugMessage()
{
    SurveyTargetParser parser;
    captureOutput([&] { QVERIFY(parser.parse(QStringLiteral("items[\"x\"].field == 3"))); });

    TestDataProvider provider;
    provider.sources.insert(QStringLiteral("items"), map({{"x", map({{"field", 3}})}, {"y", 5}}));
    SurveyTargetEvaluator evaluator;
    evaluator.setDataProvider(&provider);

    // Has to be announced before the evaluation. Qt Test fails the test if the message does not
    // arrive, so this checks the text as well as silencing it. The entries print in key order
    // because the source is a sorted map.
    QTest::ignoreMessage(QtDebugMsg,
                         "QVariant(QVariantMap, QMap((\"field\", QVariant(int, 3)))) "
                         "QMap((\"x\", QVariant(QVariantMap, QMap((\"field\", QVariant(int, 3)))))(\"y\", QVariant(int, 5))) "
                         "\"x\"");
    QVERIFY(evaluator.evaluate(parser.expression()));
    QCOMPARE(provider.requests.size(), 1);
}

// Trees the parser would not return as a target still have to be handled: no tree, or a bare term
// at the root, is false, and no source is asked for it.
void tst_SurveyTarget::evaluateNonComparisons()
{
    TestDataProvider provider;
    fillSources(provider);
    SurveyTargetEvaluator evaluator;
    evaluator.setDataProvider(&provider);

    QVERIFY(!evaluator.evaluate(nullptr));
    const Node literal(QVariant(true));
    QVERIFY(!evaluator.evaluate(&literal));
    const Node field(QStringLiteral("startCount"), QVariant(), QStringLiteral("value"));
    QVERIFY(!evaluator.evaluate(&field));
    QVERIFY(provider.requests.isEmpty());

    // An operator where a term belongs values as invalid.
    const Node inner(Node::Equal, new Node(QVariant(1)), new Node(QVariant(1)));
    // The inner comparison is true, and true == 1 holds between literals. The expected false
    // therefore shows that an operator used as an operand does not pass on its result as a value.
    Node misplaced(Node::Equal, new Node(Node::Equal, new Node(QVariant(1)), new Node(QVariant(1))), new Node(QVariant(1)));
    QVERIFY(evaluator.evaluate(&inner));
    QVERIFY(!evaluator.evaluate(&misplaced));
}

// The rows where no operand decides early visit the whole chain. In the last one the first
// comparison already settles the result, but the parser still has to build and release the full
// tree.
void tst_SurveyTarget::deepChains_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("comparison");
    QTest::addColumn<bool>("result");

    QTest::newRow("and, all true") << QStringLiteral(" && ") << QStringLiteral("a.x == 1") << true;
    QTest::newRow("or, all false") << QStringLiteral(" || ") << QStringLiteral("a.x != 1") << false;
    QTest::newRow("and, all false") << QStringLiteral(" && ") << QStringLiteral("a.x != 1") << false;
}

void tst_SurveyTarget::deepChains()
{
    QFETCH(QString, separator);
    QFETCH(QString, comparison);
    QFETCH(bool, result);

    // The longest chain a target may be; deeper trees are built directly below.
    const int count = int(SurveyTargetParser::maxLength / (comparison.size() + separator.size()));
    // For a comparison of 8 characters and a separator of 4 this gives 32768 / 12 = 2730
    // comparisons and 32756 characters, just inside the bound.
    const QString text = repeated(comparison, separator, count);
    QVERIFY(text.size() <= SurveyTargetParser::maxLength);

    bool parsed = false;
    bool value = !result;
    ParseOutput output;
    int requests = 0;
    // Parser, evaluator and provider all live inside the thread, so building, evaluating and
    // releasing the tree each have to manage with the small stack.
    runOnSmallStack([&] {
        TestDataProvider provider;
        provider.sources.insert(QStringLiteral("a"), map({{"x", 1}}));
        output = captureOutput([&] {
            SurveyTargetParser parser;
            parsed = parser.parse(text);
            SurveyTargetEvaluator evaluator;
            evaluator.setDataProvider(&provider);
            value = evaluator.evaluate(parser.expression());
        });
        // Copied out because the provider ends with the lambda, while the checks run afterwards in
        // the test's own thread.
        requests = provider.requests.size();
    });
    QVERIFY(parsed);
    QCOMPARE(value, result);
    // However many comparisons there are, they share source a, whose value is fetched once.
    QCOMPARE(requests, 1);
    QCOMPARE(output.messages.size(), qsizetype(count));
    // Together with the total above, this shows that one TERM per comparison was reported and
    // nothing else.
    QCOMPARE(output.messages.count(termMessage()), qsizetype(count));
    QCOMPARE(output.standardOutput, QByteArray());
}

// The kind travels as an int column and is cast back to Node::Kind in the test.
void tst_SurveyTarget::deepBuiltTrees_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("rightDeep");
    QTest::addColumn<bool>("result");

    QTest::newRow("left-deep and") << int(Node::And) << false << true;
    QTest::newRow("right-deep and") << int(Node::And) << true << true;
    QTest::newRow("left-deep or") << int(Node::Or) << false << false;
    QTest::newRow("right-deep or") << int(Node::Or) << true << false;
}

// Builds trees directly, far deeper than the length bound lets any target be, and leaning to
// either side, while the parser's chains lean to the left.
void tst_SurveyTarget::deepBuiltTrees()
{
    QFETCH(int, kind);
    QFETCH(bool, rightDeep);
    QFETCH(bool, result);

    // And over true comparisons and Or over false ones visit every leaf.
    const int leafValue = kind == Node::And ? 1 : 2;
    bool value = !result;
    runOnSmallStack([&] {
        // Every call makes new nodes, so no leaf is shared between two parents. The leaf is 1 == 1
        // for And and 1 == 2 for Or, which keeps either operator from stopping early.
        auto leaf = [&] { return new Node(Node::Equal, new Node(QVariant(1)), new Node(QVariant(leafValue))); };
        Node *tree = leaf();
        // At 300000 levels a stack of 1 MiB leaves less than 4 bytes per level, so recursion by
        // depth on either side cannot fit.
        for (int i = 0; i < 300000; ++i)
            tree = rightDeep ? new Node(Node::Kind(kind), leaf(), tree) : new Node(Node::Kind(kind), tree, leaf());
        SurveyTargetEvaluator evaluator;
        // No data provider is set, which is enough because the leaves are literals and ask no
        // source.
        value = evaluator.evaluate(tree);
        // Deleted inside the small-stack thread on purpose, so that a destructor that recursed by
        // depth would overflow here too.
        delete tree;
    });
    QCOMPARE(value, result);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_SurveyTarget)

#include "tst_surveytarget.moc"
