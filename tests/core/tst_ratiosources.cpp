// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/PropertyRatioSource>
#include <AmbrixCore/Provider>
#include <AmbrixCore/SelectionRatioSource>

#include "propertyratiosource_p.h"
#include "ratiobookkeeping_p.h"
#include "selectionratiosource_p.h"
#include "providerfixtures.h"
#include "testenvironment.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointF>
#include <QtCore/QSettings>
#include <QtCore/QStringListModel>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

using namespace Ambrix;

using Accounts = QHash<QString, int>;
using Shares = QHash<QString, double>;

namespace {

// A QObject whose properties cover the cases a property source meets: a plain text, a number, a
// value with no text form and a constant without a notify signal. The tests rely on its starting
// values, so "red" and 1 are the first things recorded.
class Watched : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int number READ number WRITE setNumber NOTIFY numberChanged)
    Q_PROPERTY(QPointF point READ point WRITE setPoint NOTIFY pointChanged)
    Q_PROPERTY(int fixed READ fixed CONSTANT)

public:
    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        // Setting the same text emits nothing, so a test that wants a new recording has to change
        // the value first.
        if (m_text == text)
            return;
        m_text = text;
        Q_EMIT textChanged();
    }
    int number() const { return m_number; }
    void setNumber(int number)
    {
        if (m_number == number)
            return;
        m_number = number;
        // This notify signal carries an argument while textChanged() has none, so the source is
        // exercised with both signal shapes.
        Q_EMIT numberChanged(number);
    }
    QPointF point() const { return m_point; }
    void setPoint(const QPointF &point)
    {
        m_point = point;
        Q_EMIT pointChanged();
    }
    int fixed() const { return 7; }

Q_SIGNALS:
    void textChanged();
    void numberChanged(int number);
    void pointChanged();

private:
    QString m_text = QStringLiteral("red");
    int m_number = 1;
    QPointF m_point{ 1.5, 2.5 };
};

// Another class whose first property has another type at the same index.
class Counter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // If a source read this object through a property looked up on Watched, "42" would turn up as
    // its current text. switchToObjectWithoutTheProperty() expects an empty text instead.
    int count() const { return 42; }
Q_SIGNALS:
    void countChanged();
};

// Gives the tests access to the private half of the source, so that they can inspect the accounts
// and call recordChange() with a chosen duration instead of waiting.
class PropertyProbe : public PropertyRatioSource
{
public:
    using PropertyRatioSource::PropertyRatioSource;
    // The cast is unchecked and holds as long as the base constructor installs a
    // PropertyRatioSourcePrivate in d_ptr.
    PropertyRatioSourcePrivate *priv() { return static_cast<PropertyRatioSourcePrivate *>(d_ptr); }
};

// The counterpart of PropertyProbe for selection sources, with the same unchecked cast of d_ptr.
class SelectionProbe : public SelectionRatioSource
{
public:
    using SelectionRatioSource::SelectionRatioSource;
    SelectionRatioSourcePrivate *priv() { return static_cast<SelectionRatioSourcePrivate *>(d_ptr); }
};

// Flattens a report of the form {"red": {"property": 0.75}} to red = 0.75, so that tests compare
// plain numbers. The shape is enforced on the way: one key per entry, holding a double. An integer
// 1 would convert without trouble but still aborts the run, because the type is part of the
// expected format.
Shares sharesOf(const QVariant &value)
{
    Shares shares;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariantMap entry = it.value().toMap();
        if (entry.size() != 1 || entry.value(QStringLiteral("property")).metaType() != QMetaType::fromType<double>())
            qFatal("a share is not a map with one double under \"property\"");
        shares.insert(it.key(), entry.value(QStringLiteral("property")).toDouble());
    }
    return shares;
}

// Equal sizes together with each expected key being present mean that both sides have the same
// keys.
bool sameShares(const Shares &actual, const Shares &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // qFuzzyCompare() works relative to its operands and so is useless next to 0. Adding 1.0
        // to both sides turns it into a roughly absolute tolerance of 1e-12, which lets a share of
        // 0.0 be compared as well.
        if (!actual.contains(it.key()) || !qFuzzyCompare(1.0 + actual.value(it.key()), 1.0 + it.value()))
            return false;
    }
    return true;
}

// Text for failure messages. The order of the entries follows the hash and may differ between
// runs, so nothing should be compared against it.
QByteArray describe(const Shares &shares)
{
    QByteArray text;
    for (auto it = shares.cbegin(); it != shares.cend(); ++it)
        text += it.key().toUtf8() + '=' + QByteArray::number(it.value()) + ' ';
    return text;
}

QByteArray payloadFor(Provider &provider, Provider::TelemetryMode mode)
{
    return AmbrixTest::payloadOf(provider, mode);
}

} // namespace

// This has to be a macro: QVERIFY2 leaves the calling function on failure, and inside a helper it
// would leave just the helper. The first argument appears twice in the expansion, so it may be
// evaluated twice. Braced lists with commas need parentheses around them at the call, or the
// preprocessor splits them into several arguments.
#define COMPARE_SHARES(actual, expected)                                                          \
    QVERIFY2(sameShares(actual, expected), describe(actual).constData())

// Qt Test runs the private slots as test functions, with a slot named with the suffix _data
// supplying the rows for its namesake. The bookkeeping tests drive RatioBookkeeping directly with
// given durations; the source tests go through real objects and mostly replace the clock by
// calling recordChange() themselves.
class tst_RatioSources : public QObject
{
    Q_OBJECT
public:
    // Qt Test calls initMain() before it creates the application object, so the directories are
    // redirected before any test opens a settings file.
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // The bookkeeping both sources share.
    void accounting_data();
    void accounting();
    void emptyTextIsNeverCounted();
    void shares_data();
    void shares();
    void loadedValues_data();
    void loadedValues();
    void loadKeepsUnstoredAccounts();
    void storeAddsToTheStoredTotal();
    void storeThenReportIsUnchanged();
    void resetEmptiesTheGroup();
    void textsWithSlashesSurviveARestart();

    // Property ratio source.
    void propertyChangesAreRecorded();
    void propertyShares();
    void valueMappings();
    void valueWithoutText();
    void destroyedObject();
    void missingProperty();
    void propertyWithoutNotifySignal();
    void unchangedObjectOrNameDoesNothing();
    void switchToObjectWithoutTheProperty();
    void noObject();
    void propertyPersistence();
    void propertyInRealTime();
    void propertyThroughProvider();

    // Selection ratio source.
    void selectionTexts();
    void selectionPresentAtConstruction();
    void emptySelectionIsNotCounted();
    void selectionShares();
    void roleWithoutData();
    void nullSelectionModel();
    void selectionModelDestroyedEarly();
    void selectionSourceNeedsDescription();
    void selectionPersistence();
    void selectionInRealTime();

private:
    // Declared before m_settings, so that implicit destruction also closes the settings before the
    // directory is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
};

void tst_RatioSources::initTestCase()
{
    // propertyThroughProvider() opens the provider's store by organization name, so the name must
    // be set before any test runs.
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_ratiosources"));
}

// Runs before each test function and each data row, so no row sees accounts left by another. The
// group stays open during the test: a key such as "red" stands for "Source-mode/red" in the file.
void tst_RatioSources::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settings = std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("store.ini")),
                                             QSettings::IniFormat);
    m_settings->beginGroup(QStringLiteral("Source-mode"));
}

void tst_RatioSources::cleanup()
{
    // QSettings writes pending changes when it is destroyed, so it has to go while its directory
    // still exists.
    m_settings.reset();
    m_dir.reset();
}

// The rows pin two rules. An interval must be longer than 1000 ms to count at all, so 1000 gives 0
// and 1001 gives 1. Beyond that it is cut to whole seconds, not rounded, so 2900 gives 2.
void tst_RatioSources::accounting_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("seconds");
    QTest::newRow("nothing") << qint64(0) << 0;
    QTest::newRow("999 ms") << qint64(999) << 0;
    QTest::newRow("1000 ms") << qint64(1000) << 0;
    QTest::newRow("1001 ms") << qint64(1001) << 1;
    QTest::newRow("1999 ms") << qint64(1999) << 1;
    QTest::newRow("2900 ms") << qint64(2900) << 2;
    QTest::newRow("30 s") << qint64(30000) << 30;
}

void tst_RatioSources::accounting()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(int, seconds);

    RatioBookkeeping ratio;
    // record() charges the given time to the text held so far and then makes its argument the
    // current text. This first call has no earlier text to charge and just makes red current.
    ratio.record(QStringLiteral("red"), 0);
    ratio.record(QStringLiteral("blue"), elapsedMs);
    // The time went to the text held until the change, never to the new one.
    const Accounts expected = seconds ? Accounts{ { QStringLiteral("red"), seconds } } : Accounts();
    // The whole hash is compared: an interval too short to count leaves no entry for red, not an
    // entry of 0.
    QCOMPARE(ratio.pendingSeconds, expected);
    QCOMPARE(ratio.currentText, QStringLiteral("blue"));

    // The sub-second rests of several intervals are not summed up.
    ratio.record(QStringLiteral("red"), 1500);
    ratio.record(QStringLiteral("blue"), 0);
    // Blue was held for 1500 ms and gets 1 second, independent of what red lost before. In the
    // 2900 ms row red's spare 900 ms are not carried over either.
    QCOMPARE(ratio.pendingSeconds.value(QStringLiteral("blue")), 1);
}

void tst_RatioSources::emptyTextIsNeverCounted()
{
    RatioBookkeeping ratio;
    ratio.record(QString(), 0);
    ratio.record(QString(), 60000);
    // These 60 seconds also belong to the empty text, since red becomes current only with this
    // call. Red therefore has no account yet.
    ratio.record(QStringLiteral("red"), 60000);
    QVERIFY(ratio.pendingSeconds.isEmpty());
    QVERIFY(ratio.report().isEmpty());
}

// A share is a text's pending plus stored seconds, divided by the sum over all texts. Texts with a
// stored value also appear under pending, if need be with 0, because load() leaves the accounts in
// that state.
void tst_RatioSources::shares_data()
{
    QTest::addColumn<Accounts>("pending");
    QTest::addColumn<Accounts>("stored");
    QTest::addColumn<Shares>("expected");

    QTest::newRow("three to one")
        << Accounts{ { QStringLiteral("red"), 30 }, { QStringLiteral("blue"), 10 } } << Accounts()
        << Shares{ { QStringLiteral("red"), 0.75 }, { QStringLiteral("blue"), 0.25 } };
    QTest::newRow("thirds")
        << Accounts{ { QStringLiteral("a"), 1 }, { QStringLiteral("b"), 1 }, { QStringLiteral("c"), 1 } }
        << Accounts()
        << Shares{ { QStringLiteral("a"), 1.0 / 3 }, { QStringLiteral("b"), 1.0 / 3 },
                   { QStringLiteral("c"), 1.0 / 3 } };
    // Red has 10 + 20 = 30 seconds and blue 0 + 10 = 10, so the shares are 30/40 and 10/40.
    QTest::newRow("pending and stored add up")
        << Accounts{ { QStringLiteral("red"), 10 }, { QStringLiteral("blue"), 0 } }
        << Accounts{ { QStringLiteral("red"), 20 }, { QStringLiteral("blue"), 10 } }
        << Shares{ { QStringLiteral("red"), 0.75 }, { QStringLiteral("blue"), 0.25 } };
    QTest::newRow("a text with no time shows as 0")
        << Accounts{ { QStringLiteral("red"), 5 }, { QStringLiteral("blue"), 0 } } << Accounts()
        << Shares{ { QStringLiteral("red"), 1.0 }, { QStringLiteral("blue"), 0.0 } };
    // With a total of 0 there is nothing to divide by, so the report is empty instead of listing
    // red with an undefined share.
    QTest::newRow("no time at all") << Accounts{ { QStringLiteral("red"), 0 } }
                                    << Accounts{ { QStringLiteral("red"), 0 } } << Shares();
    // Red and blue hold the largest int each. Their sum does not fit into an int, so the total has
    // to be formed in a wider type to arrive at one half for both.
    QTest::newRow("large accounts do not overflow")
        << Accounts{ { QStringLiteral("red"), std::numeric_limits<int>::max() },
                     { QStringLiteral("blue"), 0 } }
        << Accounts{ { QStringLiteral("blue"), std::numeric_limits<int>::max() } }
        << Shares{ { QStringLiteral("red"), 0.5 }, { QStringLiteral("blue"), 0.5 } };
}

void tst_RatioSources::shares()
{
    QFETCH(Accounts, pending);
    QFETCH(Accounts, stored);
    QFETCH(Shares, expected);

    RatioBookkeeping ratio;
    ratio.pendingSeconds = pending;
    ratio.storedSeconds = stored;
    const Shares shares = sharesOf(ratio.report());
    COMPARE_SHARES(shares, expected);
    // An empty report has a sum of 0 and is a valid result, so the check of the sum applies to
    // non-empty reports.
    if (!shares.isEmpty()) {
        double sum = 0;
        for (double share : shares)
            sum += share;
        // The comparison is fuzzy because shares such as thirds have no exact binary form.
        QVERIFY(qFuzzyCompare(sum, 1.0));
    }
}

// Stored values may have been edited or damaged. Text that holds a number is converted, while
// negative and unreadable values count as 0, so they cannot lower the total or make a share
// negative.
void tst_RatioSources::loadedValues_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("seconds");
    QTest::newRow("number") << QVariant(30) << 30;
    QTest::newRow("number as text") << QVariant(QStringLiteral("12")) << 12;
    QTest::newRow("negative") << QVariant(-5) << 0;
    QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << 0;
    QTest::newRow("zero") << QVariant(0) << 0;
}

void tst_RatioSources::loadedValues()
{
    QFETCH(QVariant, stored);
    QFETCH(int, seconds);

    m_settings->setValue(QStringLiteral("red"), stored);
    // This key lies in a subgroup of the same settings group, next to the accounts, so load() has
    // to leave it out.
    m_settings->setValue(QStringLiteral("dataSourceCommonSettings/activeState"), false);
    m_settings->sync();

    RatioBookkeeping ratio;
    ratio.load(m_settings.get());
    // The common settings are no account.
    QCOMPARE(ratio.storedSeconds, (Accounts{ { QStringLiteral("red"), seconds } }));
    // Loading also creates a pending entry of 0 for a stored text, which is how a text from an
    // earlier run gets into the report before it is seen again.
    QCOMPARE(ratio.pendingSeconds, (Accounts{ { QStringLiteral("red"), 0 } }));
}

// load() merges instead of replacing: time gathered before the settings were read must not be
// lost.
void tst_RatioSources::loadKeepsUnstoredAccounts()
{
    m_settings->setValue(QStringLiteral("red"), 30);
    m_settings->setValue(QStringLiteral("blue"), 10);

    RatioBookkeeping ratio;
    ratio.pendingSeconds = { { QStringLiteral("green"), 40 }, { QStringLiteral("red"), 5 } };
    ratio.load(m_settings.get());
    QCOMPARE(ratio.pendingSeconds,
             (Accounts{ { QStringLiteral("green"), 40 }, { QStringLiteral("red"), 5 },
                        { QStringLiteral("blue"), 0 } }));
    // Green has 40 pending, red 5 + 30 = 35 and blue 0 + 10 = 10 seconds, which makes 85 in total.
    COMPARE_SHARES(sharesOf(ratio.report()),
                   (Shares{ { QStringLiteral("green"), 40.0 / 85 }, { QStringLiteral("red"), 35.0 / 85 },
                            { QStringLiteral("blue"), 10.0 / 85 } }));
}

// store() adds the pending time to the value found in the settings at that moment, not to the one
// read by load(). Here that gives 50 + 5 = 55; using the loaded 30 would write 35 and wipe out the
// other instance's time.
void tst_RatioSources::storeAddsToTheStoredTotal()
{
    m_settings->setValue(QStringLiteral("red"), 30);
    RatioBookkeeping ratio;
    ratio.load(m_settings.get());
    ratio.pendingSeconds[QStringLiteral("red")] = 5;

    // Another instance of the application stored its own time meanwhile.
    m_settings->setValue(QStringLiteral("red"), 50);
    ratio.store(m_settings.get());
    QCOMPARE(m_settings->value(QStringLiteral("red")).toInt(), 55);
    QCOMPARE(ratio.storedSeconds.value(QStringLiteral("red")), 55);
    // Pending time has to drop to 0 once it is written, or the next store() would add the same
    // seconds again.
    QCOMPARE(ratio.pendingSeconds.value(QStringLiteral("red")), 0);

    // Nothing new: nothing is written.
    m_settings->remove(QStringLiteral("red"));
    ratio.store(m_settings.get());
    QVERIFY(!m_settings->contains(QStringLiteral("red")));
}

// Storing moves seconds from pending to stored without changing their sum, so the report may not
// change, and the exact comparison is justified.
void tst_RatioSources::storeThenReportIsUnchanged()
{
    RatioBookkeeping ratio;
    ratio.pendingSeconds = { { QStringLiteral("red"), 30 }, { QStringLiteral("blue"), 10 } };
    const QVariantMap before = ratio.report();
    ratio.store(m_settings.get());
    QCOMPARE(ratio.report(), before);
    QCOMPARE(m_settings->value(QStringLiteral("red")).toInt(), 30);
    QCOMPARE(m_settings->value(QStringLiteral("blue")).toInt(), 10);
}

void tst_RatioSources::resetEmptiesTheGroup()
{
    m_settings->setValue(QStringLiteral("red"), 30);
    m_settings->setValue(QStringLiteral("dataSourceCommonSettings/activeState"), false);
    // The group has to be closed to write a key beside it, because keys are resolved relative to
    // the open group.
    m_settings->endGroup();
    m_settings->setValue(QStringLiteral("Source-other/red"), 12);
    m_settings->beginGroup(QStringLiteral("Source-mode"));

    RatioBookkeeping ratio;
    ratio.load(m_settings.get());
    ratio.pendingSeconds[QStringLiteral("blue")] = 4;
    ratio.reset(m_settings.get());

    QVERIFY(ratio.report().isEmpty());
    QVERIFY(ratio.pendingSeconds.isEmpty());
    QVERIFY(ratio.storedSeconds.isEmpty());
    // allKeys() lists nested keys too, so this also proves that the common settings of the source
    // are gone.
    QVERIFY(m_settings->allKeys().isEmpty());
    m_settings->endGroup();
    // Only this source's group goes.
    QCOMPARE(m_settings->value(QStringLiteral("Source-other/red")).toInt(), 12);
    // Opens the group again, so the settings are left as init() set them up.
    m_settings->beginGroup(QStringLiteral("Source-mode"));
}

void tst_RatioSources::textsWithSlashesSurviveARestart()
{
    RatioBookkeeping before;
    // QSettings treats a slash as a group separator, so "1/2" written plainly is the key "2" in a
    // subgroup "1". A load() that looked only at the direct keys of the group would find "full"
    // and miss this account.
    before.pendingSeconds = { { QStringLiteral("1/2"), 30 }, { QStringLiteral("full"), 10 } };
    before.store(m_settings.get());
    m_settings->sync();

    RatioBookkeeping after;
    after.load(m_settings.get());
    QCOMPARE(after.storedSeconds,
             (Accounts{ { QStringLiteral("1/2"), 30 }, { QStringLiteral("full"), 10 } }));
    QCOMPARE(after.report(), before.report());
}

void tst_RatioSources::propertyChangesAreRecorded()
{
    Watched watched;
    PropertyProbe source(&watched, "text", QStringLiteral("mode"));
    // The first value is read from the event loop.
    QVERIFY(source.priv()->ratio.currentText.isEmpty());
    // Retries while processing events, so the delayed first read gets its chance to run.
    QTRY_COMPARE_WITH_TIMEOUT(source.priv()->ratio.currentText, QStringLiteral("red"), 1000);

    // Later changes are recorded directly from the notify signal, so the new text can be checked
    // without returning to the event loop.
    watched.setText(QStringLiteral("blue"));
    QCOMPARE(source.priv()->ratio.currentText, QStringLiteral("blue"));
    QCOMPARE(source.object(), &watched);
    QCOMPARE(source.propertyName(), QStringLiteral("text"));
    QCOMPARE(source.telemetryMode(), Provider::DetailedUsageStatistics);
}

void tst_RatioSources::propertyShares()
{
    Watched watched;
    PropertyProbe source(&watched, "text", QStringLiteral("mode"));
    // Delivers the posted first read at once. Without it red would not be the current text yet,
    // and the first 30 seconds below would be charged to nothing.
    QCoreApplication::sendPostedEvents();

    {
        // Changes made here are recorded with a stated time instead of the clock's.
        const QSignalBlocker blocker(&watched);
        watched.setText(QStringLiteral("blue"));
        source.priv()->recordChange(30500); // red held 30.5 s
        watched.setText(QStringLiteral("red"));
        source.priv()->recordChange(10900); // blue held 10.9 s
    }
    const QVariant value = source.data();
    QCOMPARE(value.metaType(), QMetaType::fromType<QVariantMap>());
    COMPARE_SHARES(sharesOf(value),
                   (Shares{ { QStringLiteral("red"), 0.75 }, { QStringLiteral("blue"), 0.25 } }));
}

void tst_RatioSources::valueMappings()
{
    Watched watched;
    PropertyProbe source(&watched, "number", QStringLiteral("level"));
    QCoreApplication::sendPostedEvents();
    // A value without a mapping is recorded under its own text form.
    QCOMPARE(source.priv()->ratio.currentText, QStringLiteral("1"));

    source.addValueMapping(1, QStringLiteral("one"));
    // The detour over 2 is needed because setting 1 again would emit no signal, and the new
    // mapping would not be applied to a recording.
    watched.setNumber(2);
    watched.setNumber(1);
    QCOMPARE(source.priv()->ratio.currentText, QStringLiteral("one"));

    // A second mapping for the same value replaces the text.
    source.addValueMapping(1, QStringLiteral("uno"));
    QCOMPARE(source.priv()->valueMappings.size(), 1);
    watched.setNumber(2);
    QCOMPARE(source.priv()->ratio.currentText, QStringLiteral("2"));
    watched.setNumber(1);
    QCOMPARE(source.priv()->ratio.currentText, QStringLiteral("uno"));

    // Texts already accumulated keep their keys.
    source.priv()->recordChange(3000);
    source.addValueMapping(1, QStringLiteral("eins"));
    source.priv()->recordChange(0);
    // "uno" keeps its 3 seconds, and "eins" has no entry because no time has been charged to it.
    // The earlier real intervals leave no trace as long as they stay within the one-second
    // threshold.
    QCOMPARE(source.priv()->ratio.pendingSeconds, (Accounts{ { QStringLiteral("uno"), 3 } }));
}

// A QPointF has no conversion to a string, so the source sees an empty text, and empty texts are
// not counted.
void tst_RatioSources::valueWithoutText()
{
    Watched watched;
    PropertyProbe source(&watched, "point", QStringLiteral("position"));
    QCoreApplication::sendPostedEvents();
    source.priv()->recordChange(5000);
    // The first call could still be charging the state before any read. The second shows that
    // reading the point left no text behind that could collect time.
    source.priv()->recordChange(5000);
    QVERIFY(source.priv()->ratio.currentText.isEmpty());
    QVERIFY(source.data().toMap().isEmpty());
}

void tst_RatioSources::destroyedObject()
{
    auto watched = std::make_unique<Watched>();
    PropertyProbe source(watched.get(), "text", QStringLiteral("mode"));
    // Even a mapping of the invalid value must not make a dead object count.
    source.addValueMapping(QVariant(), QStringLiteral("nothing"));
    QCoreApplication::sendPostedEvents();
    source.priv()->recordChange(4000);
    QCOMPARE(source.priv()->ratio.currentText, QStringLiteral("red"));

    watched.reset();
    QCOMPARE(source.object(), nullptr);
    // Counting stops when the object goes, not at the next recording step.
    QVERIFY(source.priv()->ratio.currentText.isEmpty());
    // A whole minute passes after the object is gone. It is charged to the empty text, so red
    // keeps the 4 seconds it had.
    source.priv()->recordChange(60000);
    COMPARE_SHARES(sharesOf(source.data()), (Shares{ { QStringLiteral("red"), 1.0 } }));
    QCOMPARE(source.priv()->ratio.pendingSeconds, (Accounts{ { QStringLiteral("red"), 4 } }));
}

void tst_RatioSources::missingProperty()
{
    Watched watched;
    // The expectation has to be registered before the constructor runs, and the test fails if the
    // message never arrives.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Property \"nope\" not found in .*Watched\\(0x[0-9a-f]+\\) !$")));
    PropertyProbe source(&watched, "nope", QStringLiteral("mode"));
    QCoreApplication::sendPostedEvents();
    const QVariant value = source.data();
    // The result is still a map, just an empty one, so callers do not have to deal with an invalid
    // value.
    QCOMPARE(value.metaType(), QMetaType::fromType<QVariantMap>());
    QVERIFY(value.toMap().isEmpty());

    // Switching to a property that exists starts the watching.
    source.setPropertyName(QStringLiteral("text"));
    QTRY_COMPARE_WITH_TIMEOUT(source.priv()->ratio.currentText, QStringLiteral("red"), 1000);
}

// The value 7 could be read, but without a notify signal no change would be noticed. The source
// therefore warns and records nothing, instead of giving all time to one value.
void tst_RatioSources::propertyWithoutNotifySignal()
{
    Watched watched;
    QTest::ignoreMessage(QtWarningMsg, "Property \"fixed\" has no notification signal!");
    PropertyProbe source(&watched, "fixed", QStringLiteral("fixed"));
    QCoreApplication::sendPostedEvents();
    source.priv()->recordChange(5000);
    source.priv()->recordChange(5000);
    QVERIFY(source.data().toMap().isEmpty());
}

void tst_RatioSources::unchangedObjectOrNameDoesNothing()
{
    Watched watched;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Property \"nope\" not found")));
    PropertyProbe source(&watched, "nope", QStringLiteral("mode"));
    // Neither call looks the property up again, so neither warns again.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^Property")));
    source.setPropertyName(QStringLiteral("nope"));
    source.setObject(&watched);
}

void tst_RatioSources::switchToObjectWithoutTheProperty()
{
    Watched watched;
    Counter counter;
    PropertyProbe source(&watched, "text", QStringLiteral("mode"));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(source.priv()->ratio.currentText, QStringLiteral("red"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Property \"text\" not found in .*Counter")));
    // Switching objects has to close red's interval, drop the connection to the old object and
    // look the property up again in the new class. The checks below cover these in turn.
    source.setObject(&counter);
    QCoreApplication::sendPostedEvents();
    // Red belonged to the previous object: no time after the switch goes to it.
    source.priv()->recordChange(5000);
    QVERIFY(source.priv()->ratio.pendingSeconds.isEmpty());
    // And the old property must not be read from an object of another class.
    QVERIFY(source.priv()->ratio.currentText.isEmpty());

    // The previous object no longer drives the source.
    watched.setText(QStringLiteral("blue"));
    source.priv()->recordChange(5000);
    QVERIFY(source.priv()->ratio.pendingSeconds.isEmpty());
    QVERIFY(source.priv()->ratio.currentText.isEmpty());
}

void tst_RatioSources::noObject()
{
    // Matches any warning with text: having no object yet is a normal state, unlike having an
    // object without the property.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    PropertyProbe source(nullptr, "text", QStringLiteral("mode"));
    QCoreApplication::sendPostedEvents();
    QVERIFY(source.data().toMap().isEmpty());

    Watched watched;
    // Setting an object later starts the watching just as the constructor would have done, again
    // with a first read from the event loop.
    source.setObject(&watched);
    QTRY_COMPARE_WITH_TIMEOUT(source.priv()->ratio.currentText, QStringLiteral("red"), 1000);
}

void tst_RatioSources::propertyPersistence()
{
    m_settings->setValue(QStringLiteral("red"), 30);
    m_settings->setValue(QStringLiteral("blue"), 10);

    Watched watched;
    PropertyProbe source(&watched, "text", QStringLiteral("mode"));
    source.load(m_settings.get());
    QCoreApplication::sendPostedEvents();
    const Shares loaded{ { QStringLiteral("red"), 0.75 }, { QStringLiteral("blue"), 0.25 } };
    COMPARE_SHARES(sharesOf(source.data()), loaded);

    // Red gains 10 seconds, giving 30 + 10 = 40 in the file once it is stored.
    source.priv()->recordChange(10500);
    const QVariant before = source.data();
    source.store(m_settings.get());
    QCOMPARE(source.data(), before);
    QCOMPARE(m_settings->value(QStringLiteral("red")).toInt(), 40);
    // Storing through the source writes its common settings along with the accounts, unlike
    // RatioBookkeeping::store() on its own.
    QVERIFY(m_settings->value(QStringLiteral("dataSourceCommonSettings/activeState")).toBool());

    // Resetting through the source clears the accounts in memory and the whole group in the file,
    // common settings included.
    source.reset(m_settings.get());
    QVERIFY(source.data().toMap().isEmpty());
    QVERIFY(m_settings->allKeys().isEmpty());
}

void tst_RatioSources::propertyInRealTime()
{
    Watched watched;
    PropertyProbe source(&watched, "text", QStringLiteral("mode"));
    // The only real wait for this source: red is held just over a second.
    QTest::qWait(1100);
    QCOMPARE(source.priv()->ratio.currentText, QStringLiteral("red"));
    watched.setText(QStringLiteral("blue"));
    COMPARE_SHARES(sharesOf(source.data()), (Shares{ { QStringLiteral("red"), 1.0 } }));
    source.store(m_settings.get());
    QCOMPARE(m_settings->value(QStringLiteral("red")).toInt(), 1);
    // Blue is the current text but has not been held long enough to earn an account, so no key is
    // written for it.
    QVERIFY(!m_settings->contains(QStringLiteral("blue")));
}

// Follows one source through a full cycle: recording, payload, storing, and loading in a second
// provider.
void tst_RatioSources::propertyThroughProvider()
{
    const QString productId = QStringLiteral("org.ambrix.tests.ratio");
    Watched watched;
    {
        Provider provider;
        provider.setProductIdentifier(productId);
        auto *source = new PropertyProbe(&watched, "text", QStringLiteral("viewMode"));
        source->setDescription(QStringLiteral("How long each view mode is used."));
        provider.addDataSource(source);
        QCoreApplication::sendPostedEvents();
        source->priv()->recordChange(0);
        {
            const QSignalBlocker blocker(&watched);
            watched.setText(QStringLiteral("blue"));
            // Charges 3 seconds to red, the text held before the blocked change.
            source->priv()->recordChange(3000);
        }
        provider.setTelemetryMode(Provider::DetailedUsageStatistics);
        const QJsonObject payload =
            QJsonDocument::fromJson(payloadFor(provider, Provider::DetailedUsageStatistics)).object();
        QCOMPARE(payload.value(QStringLiteral("viewMode"))
                     .toObject().value(QStringLiteral("red"))
                     .toObject().value(QStringLiteral("property")).toDouble(), 1.0);
        // The source belongs to the detailed usage statistics, so a payload for another mode must
        // leave it out.
        QVERIFY(payloadFor(provider, Provider::DetailedSystemInformation).indexOf("viewMode") < 0);
        provider.store();
    }

    // Opens the provider's own store by organization and product, in place of the temporary file
    // used by the other tests.
    QSettings store(QCoreApplication::organizationName(), QStringLiteral("Ambrix.") + productId);
    QCOMPARE(store.value(QStringLiteral("Source-viewMode/red")).toInt(), 3);

    // The next run loads the accounts when the source is added.
    Provider provider;
    // Set before the source is added, because the identifier is part of the store's name and
    // adding the source reads from it.
    provider.setProductIdentifier(productId);
    auto *source = new PropertyRatioSource(&watched, "text", QStringLiteral("viewMode"));
    source->setDescription(QStringLiteral("How long each view mode is used."));
    provider.addDataSource(source);
    // Nothing is recorded in this run, so red's share comes entirely from the 3 stored seconds.
    // The object now holds "blue", which has no time and does not appear.
    COMPARE_SHARES(sharesOf(source->data()), (Shares{ { QStringLiteral("red"), 1.0 } }));
}

void tst_RatioSources::selectionTexts()
{
    QStringListModel model({ QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma") });
    QItemSelectionModel selection(&model);
    SelectionProbe source(&selection, QStringLiteral("list"));
    QVERIFY(source.priv()->ratio.currentText.isEmpty());
    QVERIFY(source.name().isEmpty());

    selection.select(model.index(0), QItemSelectionModel::ClearAndSelect);
    // The selection source records straight from the model's change signal, so no event processing
    // is needed here.
    QCOMPARE(source.priv()->ratio.currentText, QStringLiteral("Alpha"));

    // With two selected, the first of the model's selected indexes counts.
    selection.select(model.index(2), QItemSelectionModel::ClearAndSelect);
    selection.select(model.index(1), QItemSelectionModel::Select);
    QCOMPARE(selection.selectedIndexes().size(), 2);
    QCOMPARE(source.priv()->ratio.currentText, selection.selectedIndexes().first().data().toString());
    // Row 2 was selected before row 1 and comes first. It is the order of selectedIndexes() that
    // counts, not the lowest row.
    QCOMPARE(source.priv()->ratio.currentText, QStringLiteral("Gamma"));

    selection.clearSelection();
    QVERIFY(source.priv()->ratio.currentText.isEmpty());
}

void tst_RatioSources::selectionPresentAtConstruction()
{
    QStringListModel model({ QStringLiteral("Alpha"), QStringLiteral("Beta") });
    QItemSelectionModel selection(&model);
    selection.select(model.index(1), QItemSelectionModel::ClearAndSelect);
    SelectionProbe source(&selection, QStringLiteral("list"));
    // No events are processed in between: an existing selection is read during construction,
    // whereas the property source leaves its first read to the event loop.
    QCOMPARE(source.priv()->ratio.currentText, QStringLiteral("Beta"));
}

void tst_RatioSources::emptySelectionIsNotCounted()
{
    QStringListModel model({ QStringLiteral("Alpha") });
    QItemSelectionModel selection(&model);
    SelectionProbe source(&selection, QStringLiteral("list"));
    source.priv()->recordChange(60000);
    // Time without a selection counts for no text, neither before the first recording step nor
    // after it.
    source.priv()->recordChange(60000);
    QVERIFY(source.priv()->ratio.pendingSeconds.isEmpty());
    QVERIFY(source.data().toMap().isEmpty());
}

void tst_RatioSources::selectionShares()
{
    QStringListModel model({ QStringLiteral("Alpha"), QStringLiteral("Beta") });
    QItemSelectionModel selection(&model);
    SelectionProbe source(&selection, QStringLiteral("list"));
    selection.select(model.index(0), QItemSelectionModel::ClearAndSelect);
    {
        // As with the property source, blocking the signals lets the test state the duration
        // itself. The selection still changes inside the model and is read by recordChange().
        const QSignalBlocker blocker(&selection);
        selection.select(model.index(1), QItemSelectionModel::ClearAndSelect);
        source.priv()->recordChange(5500); // Alpha held 5.5 s
    }
    source.priv()->recordChange(1500); // data() 1.5 s later
    // 5.5 s count as 5 and 1.5 s as 1, so the total is 6.
    COMPARE_SHARES(sharesOf(source.data()),
                   (Shares{ { QStringLiteral("Alpha"), 5.0 / 6 }, { QStringLiteral("Beta"), 1.0 / 6 } }));
}

void tst_RatioSources::roleWithoutData()
{
    QStringListModel model({ QStringLiteral("Alpha"), QStringLiteral("Beta") });
    QItemSelectionModel selection(&model);
    SelectionProbe source(&selection, QStringLiteral("list"));
    // The string list model has no data for this role, so the text is empty although a row is
    // selected.
    source.setRole(Qt::UserRole + 7);
    selection.select(model.index(0), QItemSelectionModel::ClearAndSelect);
    QVERIFY(source.priv()->ratio.currentText.isEmpty());
    source.priv()->recordChange(5000);
    QVERIFY(source.priv()->ratio.pendingSeconds.isEmpty());

    source.setRole(Qt::DisplayRole);
    // Another row is chosen so that the selection really changes and the new role is used for a
    // recording.
    selection.select(model.index(1), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(source.priv()->ratio.currentText, QStringLiteral("Beta"));
}

void tst_RatioSources::nullSelectionModel()
{
    QTest::ignoreMessage(QtWarningMsg,
                         "Source \"list\" has no selection model, nothing will be recorded!");
    // A missing selection model is reported once, here, and the source stays usable: recording,
    // storing, loading and resetting all have to work and leave it empty.
    SelectionProbe source(nullptr, QStringLiteral("list"));
    source.priv()->recordChange(5000);
    QVERIFY(source.data().toMap().isEmpty());
    source.store(m_settings.get());
    source.load(m_settings.get());
    source.reset(m_settings.get());
    QVERIFY(source.data().toMap().isEmpty());
}

void tst_RatioSources::selectionModelDestroyedEarly()
{
    QStringListModel model({ QStringLiteral("Alpha") });
    auto selection = std::make_unique<QItemSelectionModel>(&model);
    SelectionProbe source(selection.get(), QStringLiteral("list"));
    selection->select(model.index(0), QItemSelectionModel::ClearAndSelect);
    source.priv()->recordChange(2000);
    selection.reset();
    // The model is gone, so these 9 seconds go to no text and Alpha keeps its 2.
    source.priv()->recordChange(9000);
    COMPARE_SHARES(sharesOf(source.data()), (Shares{ { QStringLiteral("Alpha"), 1.0 } }));
    QCOMPARE(source.priv()->ratio.pendingSeconds, (Accounts{ { QStringLiteral("Alpha"), 2 } }));
}

void tst_RatioSources::selectionSourceNeedsDescription()
{
    QStringListModel model({ QStringLiteral("Alpha") });
    QItemSelectionModel selection(&model);
    Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.ambrix.tests.selection"));
    auto *source = new SelectionProbe(&selection, QStringLiteral("list"));
    provider.addDataSource(source);
    selection.select(model.index(0), QItemSelectionModel::ClearAndSelect);
    source->priv()->recordChange(2000);

    // The description is checked when the payload is built, not when the source is added, so the
    // message is expected from the next line.
    QTest::ignoreMessage(QtWarningMsg, "Source \"list\" has no description, ignoring!");
    QVERIFY(payloadFor(provider, Provider::DetailedUsageStatistics).indexOf("\"list\"") < 0);

    source->setDescription(QStringLiteral("Which list entry is selected."));
    // Leaving the source out did not discard its accounts: once it has a description, the time
    // recorded earlier is reported.
    const QJsonObject payload =
        QJsonDocument::fromJson(payloadFor(provider, Provider::DetailedUsageStatistics)).object();
    QCOMPARE(payload.value(QStringLiteral("list")).toObject().value(QStringLiteral("Alpha"))
                 .toObject().value(QStringLiteral("property")).toDouble(), 1.0);
}

void tst_RatioSources::selectionPersistence()
{
    m_settings->setValue(QStringLiteral("Alpha"), 10);
    QStringListModel model({ QStringLiteral("Alpha"), QStringLiteral("Beta") });
    QItemSelectionModel selection(&model);
    SelectionProbe source(&selection, QStringLiteral("list"));
    source.load(m_settings.get());
    selection.select(model.index(1), QItemSelectionModel::ClearAndSelect);
    // Beta gets 10 seconds, as much as Alpha has stored, so both come to one half.
    source.priv()->recordChange(10100);

    COMPARE_SHARES(sharesOf(source.data()),
                   (Shares{ { QStringLiteral("Alpha"), 0.5 }, { QStringLiteral("Beta"), 0.5 } }));
    source.store(m_settings.get());
    QCOMPARE(m_settings->value(QStringLiteral("Beta")).toInt(), 10);
    // Alpha was not selected in this run, has nothing pending, and keeps its stored value.
    QCOMPARE(m_settings->value(QStringLiteral("Alpha")).toInt(), 10);

    source.reset(m_settings.get());
    QVERIFY(source.data().toMap().isEmpty());
    QVERIFY(m_settings->allKeys().isEmpty());
}

void tst_RatioSources::selectionInRealTime()
{
    QStringListModel model({ QStringLiteral("Alpha"), QStringLiteral("Beta") });
    QItemSelectionModel selection(&model);
    SelectionProbe source(&selection, QStringLiteral("list"));
    selection.select(model.index(0), QItemSelectionModel::ClearAndSelect);
    // The only real wait for this source.
    QTest::qWait(1100);
    // Selecting Beta closes Alpha's interval of just over a second. Beta itself has been held too
    // briefly to appear in the report.
    selection.select(model.index(1), QItemSelectionModel::ClearAndSelect);
    COMPARE_SHARES(sharesOf(source.data()), (Shares{ { QStringLiteral("Alpha"), 1.0 } }));
}

// Creates a QCoreApplication without any GUI, which is enough because selection models live in
// QtCore. The generated moc file is included below because the Q_OBJECT classes are defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(tst_RatioSources)
#include "tst_ratiosources.moc"
