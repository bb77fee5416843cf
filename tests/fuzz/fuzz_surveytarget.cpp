// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// libFuzzer target: checks the scanner against the reference flex rules,
// parses the input as a survey target and evaluates every tree that parses
// against a fixed set of sources.

#include "target/surveytargetevaluator_p.h"
#include "target/surveytargetexpressiondataprovider_p.h"
#include "target/surveytargetparser_p.h"
#include "target/surveytargetscanner_p.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Each input goes through two checks. First the hand-written scanner and the flex scanner declared
// here read the same bytes in lockstep, and the first differing token aborts. Then the input is
// decoded to a string and parsed; a tree is evaluated against the fixed sources of
// FakeDataProvider, while a failure must report an offset within the text. A message handler
// installed at start-up watches the library's log category throughout and aborts on a message it
// does not know. Aborting is how a finding reaches libFuzzer.
typedef void *yyscan_t;
int ambrixreferencelex_init(yyscan_t *scanner);
int ambrixreferencelex_destroy(yyscan_t scanner);
struct yy_buffer_state *ambrixreference_scan_bytes(const char *bytes, int length, yyscan_t scanner);
int ambrixreferencelex(yyscan_t scanner);
char *ambrixreferenceget_text(yyscan_t scanner);
int ambrixreferenceget_leng(yyscan_t scanner);

namespace {

// Lets the nested test data be written as literals. If a key is repeated, the last entry wins,
// since insert() replaces the value.
QVariantMap map(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    QVariantMap result;
    for (const auto &entry : entries)
        result.insert(QLatin1String(entry.first), entry.second);
    return result;
}

// Serves fixed sources that differ in the type of their variant: maps, hashes, lists, typed lists,
// strings, numbers and bytes. Expressions can thus meet containers where they expect values and
// the other way round.
class FakeDataProvider : public Ambrix::SurveyTargetExpressionDataProvider
{
public:
    FakeDataProvider()
    {
        QVariantHash hash;
        hash.insert(QStringLiteral("k"), 7);
        hash.insert(QStringLiteral("m"), map({{"x", 1}}));
        m_sources.insert(QStringLiteral("a"),
                         map({{"x", 1}, {"y", 2.5}, {"s", QStringLiteral("text")}, {"b", true},
                              {"m", map({{"x", 1}, {"size", 3}})}, {"l", QVariantList{1, QStringLiteral("2")}},
                              {"size", 9}}));
        // The elements differ in type on purpose and end with an invalid QVariant, so that
        // indexing can also arrive at a value that is no container or no value at all.
        m_sources.insert(QStringLiteral("l"), QVariantList{map({{"x", 1}}), QVariant(hash), 3, QStringLiteral("s"), QVariant()});
        m_sources.insert(QStringLiteral("m"), map({{"k", map({{"x", 2}, {"s", QStringLiteral("v")}})}, {"v", 5}, {"h", QVariant(hash)}}));
        m_sources.insert(QStringLiteral("h"), hash);
        m_sources.insert(QStringLiteral("s"), QStringLiteral("string"));
        m_sources.insert(QStringLiteral("n"), 42);
        m_sources.insert(QStringLiteral("sl"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        // A QList<int> in a variant has a metatype of its own and is not a QVariantList, unlike
        // the source "l".
        m_sources.insert(QStringLiteral("il"), QVariant::fromValue(QList<int>{1, 2, 3}));
        m_sources.insert(QStringLiteral("ba"), QByteArray("bytes"));
    }

    QVariant dataForSource(const QString &sourceId) override
    {
        // An unknown id yields an invalid QVariant, so inputs may name sources that do not exist.
        return m_sources.value(sourceId);
    }

private:
    QHash<QString, QVariant> m_sources;
};

// The language reports only through the library's category, in three forms.
void checkMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!context.category || std::strcmp(context.category, "org.cadrel.Ambrix") != 0)
        return; // the evaluator's map item message goes to the default channel
    // Debug output must be exactly "TERM", and a warning must start with one of the two prefixes.
    // A message of another type, such as critical, counts as unknown whatever its text.
    const bool known = type == QtDebugMsg ? message == QLatin1String("TERM")
                                          : type == QtWarningMsg
                    && (message.startsWith(QLatin1String("PARSER ERROR: "))
                        || message.startsWith(QLatin1String("unexpected character: ")));
    if (!known) {
        std::fprintf(stderr, "unexpected message from the target language: %s\n", qPrintable(message));
        std::abort();
    }
}

[[noreturn]] void mismatch(const char *what, int position)
{
    std::fprintf(stderr, "scanner differs from the reference rules: %s at token %d\n", what, position);
    std::abort();
}

// The parser scans up to the first NUL; so does the comparison.
void compareScanners(const char *bytes, size_t size)
{
    using Ambrix::SurveyTargetGrammar::TokenKind;

    // Without a NUL the whole input is compared. For the three bytes 'a', NUL, 'b' the length is
    // 1.
    const void *nul = std::memchr(bytes, 0, size);
    const int length = int(nul ? static_cast<const char *>(nul) - bytes : ptrdiff_t(size));

    yyscan_t reference = nullptr;
    if (ambrixreferencelex_init(&reference) != 0)
        std::abort();
    // flex scans a copy of the bytes that belongs to the reference scanner, so
    // ambrixreferencelex_destroy() releases it as well.
    ambrixreference_scan_bytes(bytes, length, reference);
    Ambrix::SurveyTargetGrammar::Scanner scanner(bytes, bytes + length);

    for (int position = 0;; ++position) {
        // The cast needs the reference rules to return the same numbers as TokenKind, with End for
        // the end of input. A kind added to one side must be added to the other.
        const auto expected = TokenKind(ambrixreferencelex(reference));
        const Ambrix::SurveyTargetGrammar::Token token = scanner.next();
        if (token.kind != expected)
            mismatch("kind", position);
        if (expected == TokenKind::End)
            break;
        // flex reuses this text on the next call, so it is compared before the loop goes on.
        const char *text = ambrixreferenceget_text(reference);
        qsizetype textLength = ambrixreferenceget_leng(reference);
        // The reference text of a string includes its quotes, the scanner's does not. For "ab" in
        // quotes the length drops from 4 to 2 and the text starts at the a.
        if (expected == TokenKind::String) {
            ++text;
            textLength -= 2;
        }
        // The lengths are compared first, so memcmp() runs only over bytes that both tokens have.
        if (token.text.length != textLength || std::memcmp(token.text.bytes, text, size_t(textLength)) != 0)
            mismatch("text", position);
    }
    ambrixreferencelex_destroy(reference);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Debug included, so that the TERM messages are checked too.
    QLoggingCategory::setFilterRules(QStringLiteral("org.cadrel.Ambrix.debug=true"));
    // The handler stays installed for the whole process, so it sees the messages of every input.
    qInstallMessageHandler(checkMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built on the first input and then kept. Lookups only read the sources, so one input does not
    // change what the next one sees.
    static FakeDataProvider provider;

    compareScanners(reinterpret_cast<const char *>(data), size);

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    Ambrix::SurveyTargetParser parser;
    if (parser.parse(text)) {
        Ambrix::SurveyTargetEvaluator evaluator;
        evaluator.setDataProvider(&provider);
        evaluator.evaluate(parser.expression());
    } else {
        // A failure points into what was read: the UTF-8 text up to its first NUL.
        QByteArray read = text.toUtf8();
        // The limit comes from the re-encoded text, not from data, because decoding can change the
        // length: an invalid byte such as 0xFF becomes U+FFFD, which takes three bytes in UTF-8.
        if (const qsizetype nul = read.indexOf('\0'); nul >= 0)
            read.truncate(nul);
        // An offset equal to the size is accepted, since a parse can fail at the end of the text.
        if (parser.errorOffset() < 0 || parser.errorOffset() > read.size()) {
            std::fprintf(stderr, "parse failed at offset %lld of %lld bytes\n", qlonglong(parser.errorOffset()),
                         qlonglong(read.size()));
            std::abort();
        }
    }
    // A parser is reused across surveys: parse again over the held tree.
    parser.parse(text.left(text.size() / 2));
    return 0;
}
