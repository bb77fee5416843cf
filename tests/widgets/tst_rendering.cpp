// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixWidgets/FeedbackConfigWidget>
#include <AmbrixWidgets/NotificationPopup>

#include "widgetpalettes.h"
#include "widgettestsupport.h"

#include <QtGui/QImage>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyleOptionSlider>
#include <QtTest/QTest>

#include <cmath>

using namespace Ambrix;

// What the screens look like, measured in the pixels they render with the
// Fusion style: the slider's fill and the popup's close icon stand out 3:1
// from what surrounds them (the web's accessibility guidelines' least for
// graphics), and icons stay sharp on dense screens.
namespace {

// Relative luminance as the web's accessibility guidelines define it, from 0 for black to 1 for
// white.
double luminance(QRgb pixel)
{
    // Undoes the sRGB gamma of one channel. Values 0 to 10 take the straight branch (10 / 255 is
    // 0.039, 11 / 255 is 0.043), the rest the power curve: 128 gives about 0.216, far less than
    // half the light of 255.
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white comes out as exactly the top of the range.
    return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

// The order of the colors does not matter, since the lighter one is always divided by the darker.
// Equal colors give 1, white and black (1 + 0.05) / (0 + 0.05) = 21. The 0.05 also keeps the
// divisor above zero.
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The failure message, such as "#ffffff on #000000: 21.00:1".
QString describe(QRgb a, QRgb b)
{
    return QStringLiteral("%1 on %2: %3:1")
        .arg(QColor(a).name(), QColor(b).name())
        .arg(contrast(a, b), 0, 'f', 2);
}

// The fixed format gives opaque pixels whatever the platform grabs in. Reading them at widget
// coordinates, as the tests do, holds for a device pixel ratio of 1.
QImage render(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class tst_Rendering : public QObject
{
    Q_OBJECT

public:
    static void initMain() { AmbrixTest::isolateWidgetTest(); }

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void sliderFill_data();
    void sliderFill();
    void closeIcon_data();
    void closeIcon();
    void sharpIcons();

private:
    // The palette to return to after each row.
    QPalette m_palette;
};

void tst_Rendering::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("AmbrixTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_rendering"));
    // Comes before the palette is read, because a style can bring its own. The pixel positions and
    // colors measured here belong to this style.
    QApplication::setStyle(QStringLiteral("Fusion"));
    m_palette = QApplication::palette();
}

void tst_Rendering::cleanup()
{
    // The palette applies to the whole application, so a row's colors would otherwise carry over
    // into the next test.
    QApplication::setPalette(m_palette);
}

void tst_Rendering::sliderFill_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<int>("position");
    for (const auto &[name, palette] : AmbrixTest::widgetPalettes()) {
        // Position 0 is left out: the handle then stands at the start of the groove and there is
        // no filled part to measure.
        for (int position = 1; position <= 4; ++position)
            QTest::addRow("%s at %d", qPrintable(name), position) << palette << position;
    }
}

// The filled part of the groove against the window beside it and against the
// empty part of the groove, and its hue going from green to red.
void tst_Rendering::sliderFill()
{
    QFETCH(QPalette, palette);
    QFETCH(int, position);

    QApplication::setPalette(palette);
    // The slider has to reach position 4. setValue() keeps to the slider's range, so with a
    // shorter one the last rows would quietly measure a lower position.
    auto provider = AmbrixTest::newProvider({ Provider::BasicSystemInformation, Provider::BasicUsageStatistics,
                                              Provider::DetailedSystemInformation, Provider::DetailedUsageStatistics });
    // Declared after the provider, so it is destroyed before it.
    FeedbackConfigWidget page;
    page.resize(480, 420);
    page.setFeedbackProvider(provider.get());
    auto *slider = page.findChild<QSlider *>(QStringLiteral("telemetrySlider"));
    slider->setValue(position);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    // QSlider's own initStyleOption() is protected, so the option is filled in by hand. It must
    // agree with the slider's state, or the rectangles below would not match what is drawn.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.pageStep = slider->pageStep();
    option.singleStep = slider->singleStep();
    option.subControls = QStyle::SC_All;
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);

    const QImage image = render(&page);
    // The style's rectangles are relative to the slider, the image shows the whole page; this
    // offset leads from one to the other.
    const QPoint origin = slider->mapTo(&page, QPoint(0, 0));
    const int row = origin.y() + groove.center().y();
    // Halfway between the start of the groove and the handle: with these at 0 and 100 the pixel is
    // taken at 50. That is the filled side in a left-to-right layout.
    const QRgb fill = image.pixel(origin.x() + (groove.left() + handle.left()) / 2, row);
    // Above the groove, clear of the handle: the window.
    const QRgb window = image.pixel(origin.x() + (groove.left() + handle.left()) / 2, origin.y() + groove.top() - 2);
    QVERIFY2(contrast(fill, window) >= 3.0, qPrintable(describe(fill, window)));
    // At the maximum the handle stands at the end of the groove and leaves no empty part.
    if (position < slider->maximum()) {
        const QRgb empty = image.pixel(origin.x() + (handle.right() + groove.right()) / 2, row);
        QVERIFY2(contrast(fill, empty) >= 3.0, qPrintable(describe(fill, empty)));
    }

    // Green while little is shared, red when everything is.
    const int hue = QColor(fill).hsvHue();
    // Hue is an angle and red lies where the circle closes, so both its first and its last degrees
    // count. Yellow is at 60 and green at 120. The positions in between may have any hue from 11
    // to 89, which overlaps the range for position 1 a little.
    if (position == slider->maximum())
        QVERIFY2(hue <= 10 || hue >= 350, qPrintable(QColor(fill).name()));
    else if (position == 1)
        QVERIFY2(hue >= 70 && hue <= 130, qPrintable(QColor(fill).name()));
    else
        QVERIFY2(hue > 10 && hue < 90, qPrintable(QColor(fill).name()));
}

void tst_Rendering::closeIcon_data()
{
    QTest::addColumn<QPalette>("palette");
    for (const auto &[name, palette] : AmbrixTest::widgetPalettes())
        QTest::newRow(qPrintable(name)) << palette;
}

// The strongest pixel of the close icon against the popup's background.
void tst_Rendering::closeIcon()
{
    QFETCH(QPalette, palette);

    QApplication::setPalette(palette);
    QWidget window;
    window.resize(640, 480);
    auto *popup = new NotificationPopup(&window);
    auto provider = AmbrixTest::newProvider({ Provider::BasicSystemInformation });
    popup->setFeedbackProvider(provider.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Q_EMIT provider->showEncouragementMessage();
    // Waits for the slide to end, so the popup is measured at rest in its corner.
    QTRY_COMPARE(popup->pos(), QPoint(window.width() - popup->width(), window.height() - popup->height()));

    auto *close = popup->findChild<QPushButton *>(QStringLiteral("closeButton"));
    const QImage image = render(close);
    // Near the button's corner, away from the icon in the middle.
    const QRgb background = image.pixel(1, 1);
    // The button draws its icon centered, so this is the area the icon covers.
    QRect icon(QPoint(0, 0), close->iconSize());
    icon.moveCenter(image.rect().center());
    // 1 is the lowest contrast there is. If no pixel differs from the background, the message
    // reports that color against itself at 1.00:1.
    double strongest = 1;
    QRgb mark = background;
    // The edges of the icon are smoothed and blend into the background, so only the strongest
    // pixel shows its real color. QRect's bottom() and right() still belong to the rectangle,
    // hence <=.
    for (int y = icon.top(); y <= icon.bottom(); ++y) {
        for (int x = icon.left(); x <= icon.right(); ++x) {
            if (contrast(image.pixel(x, y), background) > strongest) {
                strongest = contrast(image.pixel(x, y), background);
                mark = image.pixel(x, y);
            }
        }
    }
    QVERIFY2(strongest >= 3.0, qPrintable(describe(mark, background)));
    // The frame around it is the popup's own background.
    QCOMPARE(QColor(background), palette.color(QPalette::Active, QPalette::Window));
}

// At scale 2 the icons come in twice the pixels, not stretched from one size.
void tst_Rendering::sharpIcons()
{
    // Never shown: the icons are set when the widgets are made.
    QWidget window;
    auto *popup = new NotificationPopup(&window);
    FeedbackConfigWidget page;
    const QIcon icons[] = { popup->findChild<QPushButton *>(QStringLiteral("closeButton"))->icon(),
                            page.findChild<QPushButton *>(QStringLiteral("rawTelemetryButton"))->icon() };
    for (const QIcon &icon : icons) {
        // QIcon does not enlarge a bitmap. An icon that had only 16x16 pixels would come back
        // smaller than the 32x32 asked for, and fail the checks below.
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
        QCOMPARE(pixmap.size(), QSize(32, 32));
    }
}

QTEST_MAIN(tst_Rendering)
#include "tst_rendering.moc"
