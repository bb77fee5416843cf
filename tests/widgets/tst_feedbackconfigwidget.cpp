// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AuditLogUiController>
#include <AmbrixCore/FeedbackConfigUiController>
#include <AmbrixWidgets/FeedbackConfigWidget>

#include "loopbackhttpserver.h"
#include "testenvironment.h"
#include "widgettestsupport.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QAccessible>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTextBrowser>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace Ambrix;
using AmbrixTest::newProvider;
using Modes = QList<Provider::TelemetryMode>;

namespace {

// The named child of the page.
template<typename T>
T *part(const QWidget &page, const char *name)
{
    // The search covers the whole tree below the page, not just its direct children, so nested
    // pages and labels are found by name alone.
    T *child = page.findChild<T *>(QLatin1String(name));
    // Stopping here names the lost child in the output, and callers can use the result without
    // testing for null.
    if (!child)
        qFatal("the page has no %s", name);
    return child;
}

// Returns the application palette with a grey Base: saturation 0 leaves just the lightness, so 255
// is white and 30 nearly black. The palette is not installed; the caller does that.
QPalette paletteWithBase(int lightness)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, QColor::fromHsl(0, 0, lightness));
    return palette;
}

} // namespace

// The tests bind a provider to a page, move its sliders and compare the page with a
// FeedbackConfigUiController bound to the same provider, or with payloadOf(). The page reads the
// provider and announces changes by configurationChanged, but does not write back. Palette and
// layout direction belong to the whole application, so a test that changes them relies on cleanup
// to undo it.
class tst_FeedbackConfigWidget : public QObject
{
    Q_OBJECT

public:
    // Called by Qt Test ahead of the application object, so the isolation already holds when the
    // palette is read and the first page is made.
    static void initMain() { AmbrixTest::isolateWidgetTest(); }

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void offeredModes_data();
    void offeredModes();
    void providerChoice_data();
    void providerChoice();
    void nothingSharedAtFirst();
    void movingTheTelemetrySlider();
    void rawData();
    void sliderColours_data();
    void sliderColours();
    void rawButtonPlacement_data();
    void rawButtonPlacement();
    void auditLogLink();
    void accessibleNames();
    void slidersSayTheLevel_data();
    void slidersSayTheLevel();

private:
    // The application palette from before the first test, which cleanup puts back.
    QPalette m_palette;
};

void tst_FeedbackConfigWidget::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_feedbackconfigwidget"));
    // Saved here because sliderColours replaces the application palette, and paletteWithBase
    // builds on whatever palette is set at the time.
    m_palette = QApplication::palette();
}

// Qt Test runs this after each test function and each data row, even a failed one, so a dark
// palette or a right-to-left layout does not reach the next row.
void tst_FeedbackConfigWidget::cleanup()
{
    QApplication::setPalette(m_palette);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

void tst_FeedbackConfigWidget::offeredModes_data()
{
    // Each entry is the level of one data source, so the list can hold duplicates and can be in
    // any order.
    QTest::addColumn<Modes>("sources");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("sliderEnabled");

    // Without sources there is no level to choose, so the slider is disabled; its maximum is 3 all
    // the same.
    QTest::newRow("no sources") << Modes{} << 3 << false;
    // Two sources of the same level make one step, since the slider counts distinct levels and not
    // sources.
    QTest::newRow("one level") << Modes{ Provider::BasicSystemInformation, Provider::BasicSystemInformation } << 1
                               << true;
    QTest::newRow("two levels") << Modes{ Provider::BasicUsageStatistics, Provider::DetailedUsageStatistics } << 2
                                << true;
    // The four levels are listed out of order, and the slider still gets one step for each, with 0
    // below them for sharing nothing.
    QTest::newRow("every level") << Modes{ Provider::DetailedUsageStatistics, Provider::BasicSystemInformation,
                                           Provider::DetailedSystemInformation, Provider::BasicUsageStatistics }
                                 << 4 << true;
}

void tst_FeedbackConfigWidget::offeredModes()
{
    QFETCH(Modes, sources);
    QFETCH(int, maximum);
    QFETCH(bool, sliderEnabled);

    auto provider = newProvider(sources);
    FeedbackConfigWidget page;
    // A page without a provider is disabled as a whole, which is also the state that a null
    // provider brings back below.
    QVERIFY(!page.isEnabled());
    QCOMPARE(page.feedbackProvider(), nullptr);

    page.setFeedbackProvider(provider.get());
    QCOMPARE(page.feedbackProvider(), provider.get());
    QVERIFY(page.isEnabled());
    auto *slider = part<QSlider>(page, "telemetrySlider");
    QCOMPARE(slider->maximum(), maximum);
    // The slider and the stack of descriptions follow the offered levels together, while the page
    // itself is enabled even with no sources.
    QCOMPARE(slider->isEnabled(), sliderEnabled);
    QCOMPARE(part<QStackedWidget>(page, "telemetryStack")->isEnabled(), sliderEnabled);

    // A null provider disables the page again; the sliders stay where they are.
    part<QSlider>(page, "surveySlider")->setValue(2);
    page.setFeedbackProvider(nullptr);
    QVERIFY(!page.isEnabled());
    QCOMPARE(part<QSlider>(page, "surveySlider")->value(), 2);
}

void tst_FeedbackConfigWidget::providerChoice_data()
{
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("telemetryPosition");
    QTest::addColumn<int>("surveyPosition");
    // What the page reports can differ from what was stored, because a slider position stands for
    // a fixed level and interval. The read columns hold the values after that rounding.
    QTest::addColumn<Provider::TelemetryMode>("readMode");
    QTest::addColumn<int>("readInterval");

    // Interval 90 is survey position 1 and reads back unchanged.
    QTest::newRow("every 90 days") << Provider::NoTelemetry << 90 << 0 << 1 << Provider::NoTelemetry << 90;
    // An interval from 0 up to but not including 90 belongs to position 2, so 45 reads back as 0.
    QTest::newRow("45 days is any survey") << Provider::BasicUsageStatistics << 45 << 2 << 2
                                           << Provider::BasicUsageStatistics << 0;
    // Any negative interval means no surveys: -5 lands on position 0 and reads back as -1.
    QTest::newRow("negative is never") << Provider::DetailedUsageStatistics << -5 << 3 << 0
                                       << Provider::DetailedUsageStatistics << -1;
    // A mode that is not offered shows the next higher offered one.
    QTest::newRow("unoffered mode") << Provider::DetailedSystemInformation << 0 << 3 << 2
                                    << Provider::DetailedUsageStatistics << 0;
}

void tst_FeedbackConfigWidget::providerChoice()
{
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(int, interval);
    QFETCH(int, telemetryPosition);
    QFETCH(int, surveyPosition);
    QFETCH(Provider::TelemetryMode, readMode);
    QFETCH(int, readInterval);

    // The three offered levels take positions 1 to 3. DetailedSystemInformation is not among them,
    // so a stored choice of it goes to position 3, the next higher offered level.
    auto provider = newProvider({ Provider::BasicSystemInformation, Provider::BasicUsageStatistics,
                                  Provider::DetailedUsageStatistics });
    provider->setTelemetryMode(mode);
    provider->setSurveyInterval(interval);

    FeedbackConfigWidget page;
    // The spy is in place before the provider is bound, so it counts the signals that loading
    // causes. Positions 0 and 1 give one signal, 2 and 2 give two, as both sliders start at 0.
    QSignalSpy changed(&page, &FeedbackConfigWidget::configurationChanged);
    page.setFeedbackProvider(provider.get());

    QCOMPARE(part<QSlider>(page, "telemetrySlider")->value(), telemetryPosition);
    QCOMPARE(part<QSlider>(page, "surveySlider")->value(), surveyPosition);
    QCOMPARE(page.telemetryMode(), readMode);
    QCOMPARE(page.surveyInterval(), readInterval);
    // Only the sliders that moved announce a change.
    QCOMPARE(changed.count(), int(telemetryPosition != 0) + int(surveyPosition != 0));

    // This separate controller, bound to the same provider, supplies the expected wording, so the
    // test does not repeat the text.
    FeedbackConfigUiController controller;
    controller.setFeedbackProvider(provider.get());
    QCOMPARE(part<QLabel>(page, "surveyLabel")->text(), controller.surveyModeDescription(surveyPosition));

    // The page never writes to the provider.
    part<QSlider>(page, "telemetrySlider")->setValue(1);
    part<QSlider>(page, "surveySlider")->setValue(1);
    // Both sliders have been moved to 1, and the provider must still hold the mode and interval
    // that were set at the start.
    QCOMPARE(provider->telemetryMode(), mode);
    QCOMPARE(provider->surveyInterval(), interval);
}

void tst_FeedbackConfigWidget::nothingSharedAtFirst()
{
    auto provider = newProvider({ Provider::BasicSystemInformation });
    FeedbackConfigUiController controller;
    controller.setFeedbackProvider(provider.get());

    FeedbackConfigWidget page;
    auto *stack = part<QStackedWidget>(page, "telemetryStack");
    // The page shows this before it has a provider, so the text for sharing nothing is there from
    // the start.
    QCOMPARE(stack->currentWidget(), part<QWidget>(page, "noTelemetryPage"));
    QCOMPARE(part<QLabel>(page, "noTelemetryLabel")->text(), controller.telemetryModeDescription(0));

    QSignalSpy changed(&page, &FeedbackConfigWidget::configurationChanged);
    page.setFeedbackProvider(provider.get());
    // The stored choice is nothing, where both sliders already stand. No value changes, so no
    // change is announced.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(stack->currentWidget(), part<QWidget>(page, "noTelemetryPage"));
    // No telemetry update ran: the details view was never filled.
    QVERIFY(part<QTextBrowser>(page, "telemetryDetails")->toPlainText().isEmpty());
    // The survey text is filled in although its slider did not move, so binding the provider has
    // to set it without waiting for a value change.
    QCOMPARE(part<QLabel>(page, "surveyLabel")->text(), controller.surveyModeDescription(0));
    // Green: nothing shared.
    QCOMPARE(part<QSlider>(page, "surveySlider")->palette().color(QPalette::Highlight).hslHue(), 120);
}

void tst_FeedbackConfigWidget::movingTheTelemetrySlider()
{
    // These two levels already give the slider positions 1 and 2. The sources added below share
    // the same levels, so they bring descriptions to look for without adding steps.
    auto provider = newProvider({ Provider::BasicSystemInformation, Provider::DetailedUsageStatistics });
    auto *basic = new AmbrixTest::FixedSource(QStringLiteral("basicThing"), Provider::BasicSystemInformation,
                                              QVariant(), QStringLiteral("The basic thing we share."));
    auto *detailed = new AmbrixTest::FixedSource(QStringLiteral("detailedThing"), Provider::DetailedUsageStatistics,
                                                 QVariant(), QStringLiteral("The detailed thing we share."));
    provider->addDataSource(basic);
    provider->addDataSource(detailed);
    FeedbackConfigUiController controller;
    controller.setFeedbackProvider(provider.get());

    FeedbackConfigWidget page;
    page.setFeedbackProvider(provider.get());
    auto *stack = part<QStackedWidget>(page, "telemetryStack");
    auto *details = part<QTextBrowser>(page, "telemetryDetails");

    // When the change is announced the page already shows it.
    QList<QString> shownAtSignal;
    // The lambda notes which page and which text are showing at the moment of the signal.
    // Comparing that note with the final state proves that the page was updated before the signal
    // went out.
    connect(&page, &FeedbackConfigWidget::configurationChanged, this, [&] {
        shownAtSignal.append(stack->currentWidget()->objectName() + QLatin1Char('|') + details->toPlainText());
    });

    part<QSlider>(page, "telemetrySlider")->setValue(1);
    QCOMPARE(shownAtSignal.count(), 1);
    QCOMPARE(stack->currentWidget(), part<QWidget>(page, "telemetryPage"));
    QCOMPARE(part<QLabel>(page, "telemetryLabel")->text(), controller.telemetryModeDescription(1));
    // The expected text is read after setValue() has returned, so a view filled later than the
    // signal would not match the note.
    QCOMPARE(shownAtSignal.first(), QStringLiteral("telemetryPage|") + details->toPlainText());
    const QString shown = details->toPlainText();
    QVERIFY2(shown.contains(QLatin1String("The basic thing we share.")), qPrintable(shown));
    // At position 1 the source of the higher level must not be listed.
    QVERIFY2(!shown.contains(QLatin1String("The detailed thing we share.")), qPrintable(shown));

    part<QSlider>(page, "telemetrySlider")->setValue(2);
    // A level includes the ones below it in its reach: position 2 now brings in the detailed
    // source that position 1 left out.
    QVERIFY(details->toPlainText().contains(QLatin1String("The detailed thing we share.")));
    QCOMPARE(page.telemetryMode(), Provider::DetailedUsageStatistics);

    // Back at nothing: the first page again, and the details refilled all the same.
    part<QSlider>(page, "telemetrySlider")->setValue(0);
    QCOMPARE(stack->currentWidget(), part<QWidget>(page, "noTelemetryPage"));
    // The details are out of sight at 0 but must not keep the old list, or it would still be there
    // when the page comes back.
    QVERIFY(!details->toPlainText().contains(QLatin1String("The basic thing we share.")));
    // Three moves, to 1, to 2 and to 0, gave one signal each.
    QCOMPARE(shownAtSignal.count(), 3);
}

void tst_FeedbackConfigWidget::rawData()
{
    // No level is asked for up front; the three sources below bring one each and so make positions
    // 1 to 3.
    auto provider = newProvider({});
    provider->addDataSource(new AmbrixTest::FixedSource(QStringLiteral("version"), Provider::BasicSystemInformation,
                                                        QVariantMap{ { QStringLiteral("value"), QStringLiteral("1.2.3") } }));
    provider->addDataSource(new AmbrixTest::FixedSource(QStringLiteral("starts"), Provider::BasicUsageStatistics,
                                                        QVariantMap{ { QStringLiteral("value"), 42 } }));
    // This source belongs to position 3, so it must be absent from the raw document at position 2.
    provider->addDataSource(new AmbrixTest::FixedSource(QStringLiteral("theme"), Provider::DetailedUsageStatistics));

    FeedbackConfigWidget page;
    page.setFeedbackProvider(provider.get());
    auto *details = part<QTextBrowser>(page, "telemetryDetails");
    auto *raw = part<QPushButton>(page, "rawTelemetryButton");
    part<QSlider>(page, "telemetrySlider")->setValue(2);
    // The list is kept as HTML, so switching back from the raw view can be checked including its
    // formatting.
    const QString list = details->toHtml();

    // Created after the slider was moved, so it counts just what happens from here on.
    QSignalSpy changed(&page, &FeedbackConfigWidget::configurationChanged);
    raw->click();
    QVERIFY(raw->isChecked());
    // Switching to raw data changes how the choice is shown and not the choice, so nothing is
    // announced.
    QCOMPARE(changed.count(), 0);

    const QByteArray expected = AmbrixTest::payloadOf(*provider, Provider::BasicUsageStatistics);
    // Two empty texts would compare as equal, so an empty payload is ruled out first.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(details->toPlainText(), QString::fromUtf8(expected));
    QJsonParseError error;
    const QJsonObject shown = QJsonDocument::fromJson(details->toPlainText().toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // QJsonObject returns its keys sorted, so "starts" comes before "version" whatever the order
    // in which the sources were added.
    QCOMPARE(shown.keys(), (QStringList{ QStringLiteral("starts"), QStringLiteral("version") }));
    QCOMPARE(shown.value(QLatin1String("starts")).toObject().value(QLatin1String("value")).toInt(), 42);

    // Moving the slider keeps showing the raw document, of the new level.
    part<QSlider>(page, "telemetrySlider")->setValue(3);
    // The raw mode stays on across a move, and the payload now includes the third source.
    QCOMPARE(details->toPlainText(),
             QString::fromUtf8(AmbrixTest::payloadOf(*provider, Provider::DetailedUsageStatistics)));
    part<QSlider>(page, "telemetrySlider")->setValue(2);

    raw->click();
    QCOMPARE(details->toHtml(), list);
    // The two signals come from moving to 3 and back to 2; the two clicks on the button add none.
    QCOMPARE(changed.count(), 2);
}

void tst_FeedbackConfigWidget::sliderColours_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<Modes>("sources");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("baseLightness");
    // The pure colour for the position, before it is adapted to the palette. The test takes the
    // hue from it and uses its lightness as the limit.
    QTest::addColumn<QColor>("plain");

    const Modes four{ Provider::BasicSystemInformation, Provider::BasicUsageStatistics,
                      Provider::DetailedSystemInformation, Provider::DetailedUsageStatistics };
    const Modes three{ Provider::BasicSystemInformation, Provider::BasicUsageStatistics,
                       Provider::DetailedUsageStatistics };
    const Modes one{ Provider::BasicUsageStatistics };
    // The lightness of the background grey: 255 for the light palette and 30 for the dark one.
    const QList<std::pair<const char *, int>> palettes{ { "light", 255 }, { "dark", 30 } };
    // One expected colour, given by its red and green parts; blue is 0 throughout. The position
    // counts against the number of distinct levels in sources, except for the survey slider, which
    // has its own three positions.
    struct Row
    {
        const char *slider;
        Modes sources;
        int position;
        int red;
        int green;
    };
    // Red rises over the first half of the range and green falls over the second. For position p
    // of n, red is 510 * p / n and green 510 * (n - p) / n, both capped at 255. Position 1 of 4
    // gives 127 and 382, capped to 255; position 2 of 3 gives 340, capped to 255, and 170. With a
    // single level, position 1 is already the end of the range and fully red.
    const QList<Row> rows{
        { "telemetrySlider", four, 0, 0, 255 },   { "telemetrySlider", four, 1, 127, 255 },
        { "telemetrySlider", four, 2, 255, 255 }, { "telemetrySlider", four, 3, 255, 127 },
        { "telemetrySlider", four, 4, 255, 0 },   { "telemetrySlider", three, 1, 170, 255 },
        { "telemetrySlider", three, 2, 255, 170 }, { "telemetrySlider", three, 3, 255, 0 },
        { "telemetrySlider", one, 1, 255, 0 },    { "surveySlider", one, 0, 0, 255 },
        { "surveySlider", one, 1, 255, 255 },     { "surveySlider", one, 2, 255, 0 },
    };
    for (const auto &[paletteName, lightness] : palettes) {
        for (const Row &row : rows) {
            // The tag combines palette, slider, number of sources and position, such as "dark
            // telemetrySlider of 3 at 2", so the twelve rows stay distinct in both palettes.
            QTest::addRow("%s %s of %d at %d", paletteName, row.slider, int(row.sources.size()), row.position)
                << QString::fromLatin1(row.slider) << row.sources << row.position << lightness
                << QColor(row.red, row.green, 0);
        }
    }
}

// The fill keeps the hue that tells how much is shared, green for nothing
// through yellow to red for everything, made darker in a light palette and
// lighter in a dark one so that it stands out (tst_contrast measures how far).
void tst_FeedbackConfigWidget::sliderColours()
{
    QFETCH(QString, slider);
    QFETCH(Modes, sources);
    QFETCH(int, position);
    QFETCH(int, baseLightness);
    QFETCH(QColor, plain);

    // Window and Button get the same grey as Base, so the surroundings of the slider are as light
    // or dark as the palette under test.
    QPalette palette = paletteWithBase(baseLightness);
    palette.setColor(QPalette::Window, QColor::fromHsl(0, 0, baseLightness));
    palette.setColor(QPalette::Button, QColor::fromHsl(0, 0, baseLightness));
    // Installed before the page is made, so its widgets start out with the colours under test;
    // cleanup puts the old palette back.
    QApplication::setPalette(palette);
    auto provider = newProvider(sources);
    FeedbackConfigWidget page;
    page.setFeedbackProvider(provider.get());
    auto *target = part<QSlider>(page, slider.toLatin1().constData());
    // Coming from elsewhere, so the colour is always computed anew.
    target->setValue(position == 1 ? 0 : 1);
    // A slider emits valueChanged just for a real change. The step before goes to 0 when the
    // target is 1 and to 1 otherwise, so this call moves the slider in every row, position 0
    // included.
    target->setValue(position);

    const QColor shown = target->palette().color(QPalette::Active, QPalette::Highlight);
    // The three colour groups must agree, or the fill would change its colour when the window
    // loses focus or the slider is disabled.
    for (const auto group : { QPalette::Inactive, QPalette::Disabled })
        QCOMPARE(target->palette().color(group, QPalette::Highlight), shown);
    // Making a colour lighter or darker rounds its channels, which can shift the hue slightly; 2
    // degrees are allowed for that.
    QVERIFY2(qAbs(shown.hslHue() - plain.hslHue()) <= 2,
             qPrintable(QStringLiteral("%1 against %2").arg(shown.name(), plain.name())));
    // The limit of 128 tells the two palettes apart, 255 from 30. Equal lightness passes in both
    // branches, so a colour may also stay as it is.
    if (baseLightness > 128)
        QVERIFY2(shown.lightness() <= plain.lightness(), qPrintable(shown.name()));
    else
        QVERIFY2(shown.lightness() >= plain.lightness(), qPrintable(shown.name()));
}

void tst_FeedbackConfigWidget::rawButtonPlacement_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;
}

// The raw-data button sits below the details, at their trailing edge: it
// covers none of their text and stays put when a scroll bar appears.
void tst_FeedbackConfigWidget::rawButtonPlacement()
{
    QFETCH(Qt::LayoutDirection, direction);
    // Set before the page is made, so it is laid out in this direction from the start.
    QGuiApplication::setLayoutDirection(direction);

    auto provider = newProvider({});
    // The 200 strings make the raw document too long for the view, which is what brings up the
    // scroll bar later.
    QVariantList many;
    for (int i = 0; i < 200; ++i)
        many.append(QStringLiteral("entry %1").arg(i));
    // The short source is alone at position 1, and the long one joins at position 2, so the slider
    // decides whether the text fits.
    provider->addDataSource(new AmbrixTest::FixedSource(QStringLiteral("few"), Provider::BasicSystemInformation));
    provider->addDataSource(new AmbrixTest::FixedSource(QStringLiteral("many"), Provider::DetailedUsageStatistics,
                                                        many));

    FeedbackConfigWidget page;
    // The fixed size makes sure that the short text fits without scrolling and the long one does
    // not.
    page.resize(400, 500);
    page.setFeedbackProvider(provider.get());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *details = part<QTextBrowser>(page, "telemetryDetails");
    auto *raw = part<QPushButton>(page, "rawTelemetryButton");
    // Describes the position in words, so a failed comparison says where the button was instead of
    // just false. The cases go from the worst to the wanted one: overlapping, too high, wrong
    // edge, right edge.
    const auto placed = [&] {
        // Both rectangles are mapped to the page, since geometry() would be relative to the parent
        // of each widget and could not be compared safely.
        const QRect button(raw->mapTo(&page, QPoint(0, 0)), raw->size());
        const QRect view(details->mapTo(&page, QPoint(0, 0)), details->size());
        if (button.intersects(view))
            return QStringLiteral("over the details");
        if (button.top() < view.bottom())
            return QStringLiteral("above the details' end");
        // The trailing edge is the right one in a left-to-right layout and the left one in a
        // right-to-left layout, so a different pair of edges has to line up.
        const bool trailing = direction == Qt::LeftToRight ? button.right() == view.right()
                                                           : button.left() == view.left();
        return trailing ? QStringLiteral("below, trailing") : QStringLiteral("below, not trailing");
    };

    part<QSlider>(page, "telemetrySlider")->setValue(1);
    // Showing the stack page and laying it out can take a turn of the event loop, so this and the
    // placement are polled.
    QTRY_VERIFY(details->isVisible());
    QVERIFY(!details->verticalScrollBar()->isVisible());
    QTRY_COMPARE(placed(), QStringLiteral("below, trailing"));
    // Taken while no scroll bar shows, as the reference for the comparison after one has appeared.
    const QPoint before = raw->mapTo(&page, QPoint(0, 0));

    // Raw mode together with position 2 puts the 200 entries into the view.
    raw->click();
    part<QSlider>(page, "telemetrySlider")->setValue(2);
    QTRY_VERIFY(details->verticalScrollBar()->isVisible());
    QCOMPARE(placed(), QStringLiteral("below, trailing"));
    // The scroll bar takes room inside the view, and the button outside must not move by a pixel.
    QCOMPARE(raw->mapTo(&page, QPoint(0, 0)), before);

    page.resize(520, 600);
    // After resizing, the layout has to move both widgets again, so the placement is polled and
    // not read once.
    QTRY_COMPARE(placed(), QStringLiteral("below, trailing"));
}

void tst_FeedbackConfigWidget::auditLogLink()
{
    AmbrixTest::LoopbackHttpServer server;
    auto provider = newProvider({ Provider::BasicSystemInformation });
    FeedbackConfigWidget page;
    page.setFeedbackProvider(provider.get());
    auto *link = part<QLabel>(page, "auditLogLabel");

    QString boxText;
    QString boxTitle;
    int boxButtons = -1;
    QObject *boxParent = nullptr;
    // The handler is registered before the link is activated, because the message box keeps the
    // signal from returning until it is closed. Its properties are copied here, while the box is
    // known to exist.
    auto seen = AmbrixTest::whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // A failed QVERIFY returns from the lambda alone. The test function goes on, already
        // marked as failed.
        QVERIFY(box);
        boxText = box->text();
        boxTitle = box->windowTitle();
        boxButtons = int(box->buttons().size());
        boxParent = box->parent();
        // The click closes the box and lets the activation below return.
        box->button(QMessageBox::Ok)->click();
    });
    // The signal is emitted directly, so the test does not need to show the page or find the link
    // text in it.
    Q_EMIT link->linkActivated(QStringLiteral("auditLog"));
    QVERIFY(*seen);
    QCOMPARE(boxText, QStringLiteral("No data has been sent at this point."));
    QVERIFY(boxTitle.isEmpty());
    QCOMPARE(boxButtons, 1);
    QCOMPARE(boxParent, &page);

    // After a real submission the link opens the browser of what was sent.
    provider->setTelemetryMode(Provider::BasicSystemInformation);
    provider->setFeedbackServer(server.url(QStringLiteral("/")));
    provider->submit();
    // One submit() is expected to reach the server as two requests, so both are awaited.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 10000);

    QString dialogName;
    bool dialogEnabled = false;
    bool modalDialog = false;
    QObject *dialogParent = nullptr;
    // The server seeing the requests does not yet mean that the entry has been logged, so this is
    // a wait of its own. It must come before the new page is made.
    QTRY_VERIFY_WITH_TIMEOUT(AuditLogUiController().hasLogEntries(), 10000);
    // A new page: the audit log is listed when the page is made.
    FeedbackConfigWidget later;
    later.setFeedbackProvider(provider.get());
    // The outer handler runs inside the open dialog. It first copies the properties, as the dialog
    // is gone once the link returns, then registers a second handler for the question and at last
    // presses "Delete Log". The second handler has to be there before that press, because the
    // question blocks it.
    seen = AmbrixTest::whenModal([&](QWidget *modal) {
        dialogName = modal->objectName();
        dialogEnabled = modal->isEnabled();
        modalDialog = modal->isModal();
        dialogParent = modal->parent();
        // "Delete Log", and yes to its question.
        AmbrixTest::whenModal([](QWidget *question) {
            auto *box = qobject_cast<QMessageBox *>(question);
            for (QAbstractButton *answer : box->buttons()) {
                // The role picks the deleting answer, whatever its label says.
                if (box->buttonRole(answer) == QMessageBox::DestructiveRole)
                    answer->click();
            }
        });
        if (auto *box = modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox")))
            box->button(QDialogButtonBox::Discard)->click();
    });
    Q_EMIT part<QLabel>(later, "auditLogLabel")->linkActivated(QStringLiteral("auditLog"));
    QVERIFY(*seen);
    QCOMPARE(dialogName, QStringLiteral("Ambrix__AuditLogBrowserDialog"));
    QVERIFY(dialogEnabled);
    QVERIFY(modalDialog);
    // The parent is the page whose link was used, not the first page, which still exists beside
    // it.
    QCOMPARE(dialogParent, &later);
    // Destroyed when it returned.
    QVERIFY(!later.findChild<QDialog *>());

    // "Delete Log" emptied the log: the link says so again.
    boxText.clear();
    seen = AmbrixTest::whenModal([&](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            boxText = box->text();
    });
    // The same page is used again, so it has to notice that its log was emptied while the dialog
    // was open.
    Q_EMIT part<QLabel>(later, "auditLogLabel")->linkActivated(QStringLiteral("auditLog"));
    QVERIFY(*seen);
    // This check also covers the nested handler above: had the question not been answered with
    // yes, the browser would open here instead of the message.
    QCOMPARE(boxText, QStringLiteral("No data has been sent at this point."));
}

void tst_FeedbackConfigWidget::accessibleNames()
{
    FeedbackConfigWidget page;
    // Returns the name that assistive tools get for a child of the page. A missing interface gives
    // a text that matches none of the expected names, so it shows in the failure.
    const auto nameOf = [&](const char *object) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(part<QWidget>(page, object));
        return face ? face->text(QAccessible::Name) : QStringLiteral("<no interface>");
    };
    QCOMPARE(nameOf("telemetrySlider"), QStringLiteral("Contribute Statistics"));
    QCOMPARE(nameOf("surveySlider"), QStringLiteral("Participate in Surveys"));
    QCOMPARE(nameOf("rawTelemetryButton"), QStringLiteral("Show raw data"));
    QCOMPARE(nameOf("telemetryDetails"), QStringLiteral("What is shared"));
    // Being the buddy of its slider lets a label pass on its mnemonic and its name to the slider.
    QCOMPARE(part<QLabel>(page, "label")->buddy(), part<QWidget>(page, "telemetrySlider"));
    QCOMPARE(part<QLabel>(page, "label_2")->buddy(), part<QWidget>(page, "surveySlider"));
    // Without this flag the link could not be reached or followed by keyboard.
    QVERIFY(part<QLabel>(page, "auditLogLabel")->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);

    // The link to the audit log is a link, named by its text.
    QAccessibleInterface *link = QAccessible::queryAccessibleInterface(part<QLabel>(page, "auditLogLabel"));
    // A plain label would report static text, and a screen reader would not present it as
    // something to follow.
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), QStringLiteral("View previously submitted data..."));
    // Offering the press action lets an assistive tool follow the link without a mouse or a key
    // press.
    QVERIFY(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

void tst_FeedbackConfigWidget::slidersSayTheLevel_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("position");
    QTest::newRow("telemetry, nothing") << QStringLiteral("telemetrySlider") << 0;
    QTest::newRow("telemetry, middle") << QStringLiteral("telemetrySlider") << 2;
    // The test offers four levels, so 4 is the top position here, while the survey slider ends at
    // 2.
    QTest::newRow("telemetry, everything") << QStringLiteral("telemetrySlider") << 4;
    QTest::newRow("surveys, none") << QStringLiteral("surveySlider") << 0;
    QTest::newRow("surveys, every one") << QStringLiteral("surveySlider") << 2;
}

// A screen reader hears the level's name and what it shares, not a number.
void tst_FeedbackConfigWidget::slidersSayTheLevel()
{
    QFETCH(QString, slider);
    QFETCH(int, position);

    auto provider = newProvider({ Provider::BasicSystemInformation, Provider::BasicUsageStatistics,
                                  Provider::DetailedSystemInformation, Provider::DetailedUsageStatistics });
    FeedbackConfigWidget page;
    page.setFeedbackProvider(provider.get());
    // Names and descriptions are taken from a controller on the same provider, so both sides
    // number the levels alike.
    FeedbackConfigUiController controller;
    controller.setFeedbackProvider(provider.get());
    auto *target = part<QSlider>(page, slider.toLatin1().constData());
    target->setValue(position);

    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(target);
    QCOMPARE(face->role(), QAccessible::Slider);
    // The numeric value must still be the position; the words come in addition through the text of
    // the interface.
    QCOMPARE(face->valueInterface()->currentValue().toInt(), position);
    const bool telemetry = slider == QLatin1String("telemetrySlider");
    const QString description = telemetry ? controller.telemetryModeDescription(position)
                                          : controller.surveyModeDescription(position);
    // A telemetry level has a short name, which is read as the value. For the survey slider the
    // description itself is the value.
    QCOMPARE(face->text(QAccessible::Value), telemetry ? controller.telemetryModeName(position) : description);
    QVERIFY2(face->text(QAccessible::Description).contains(description),
             qPrintable(face->text(QAccessible::Description)));
    // For telemetry the description has to carry the name of the level too, next to what it
    // shares.
    if (telemetry)
        QVERIFY(face->text(QAccessible::Description).contains(controller.telemetryModeName(position)));
}

// As the class is declared in this .cpp file, its moc output is included right after the main
// function.
QTEST_MAIN(tst_FeedbackConfigWidget)
#include "tst_feedbackconfigwidget.moc"
