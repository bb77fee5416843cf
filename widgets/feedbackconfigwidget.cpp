// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "feedbackconfigwidget.h"
#include "ui_feedbackconfigwidget.h"

#include "accessibility_p.h"
#include "auditlogbrowserdialog.h"

#include <AmbrixCore/auditloguicontroller.h>
#include <AmbrixCore/feedbackconfiguicontroller.h>

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPalette>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <cmath>

using namespace Ambrix;

namespace Ambrix {

class FeedbackConfigWidgetPrivate
{
public:
    explicit FeedbackConfigWidgetPrivate(FeedbackConfigWidget *q);

    void telemetrySliderChanged();
    void surveySliderChanged();
    void showAuditLog();

    static void colorSlider(QSlider *slider);
    void describeSliders();

    FeedbackConfigWidget *const q;
    FeedbackConfigUiController *controller;
    Ui::FeedbackConfigWidget ui;
    AuditLogUiController *auditLogController = nullptr;
};

} // namespace Ambrix

FeedbackConfigWidgetPrivate::FeedbackConfigWidgetPrivate(FeedbackConfigWidget *q)
    : q(q)
    , controller(new FeedbackConfigUiController(q))
{
}

void FeedbackConfigWidgetPrivate::telemetrySliderChanged()
{
    const int value = ui.telemetrySlider->value();
    if (value != 0) {
        ui.telemetryStack->setCurrentWidget(ui.telemetryPage);
        ui.telemetryLabel->setText(controller->telemetryModeDescription(value));
    } else {
        ui.telemetryStack->setCurrentWidget(ui.noTelemetryPage);
    }
    colorSlider(ui.telemetrySlider);
    describeSliders();

    Provider *provider = controller->feedbackProvider();
    if (!provider)
        return;

    if (ui.rawTelemetryButton->isChecked()) {
        QByteArray payload;
        QMetaObject::invokeMethod(provider, "jsonData", Qt::AutoConnection,
                                  Q_RETURN_ARG(QByteArray, payload),
                                  Q_ARG(Ambrix::Provider::TelemetryMode, controller->telemetryIndexToMode(value)));
        ui.telemetryDetails->setPlainText(QString::fromUtf8(payload));
    } else {
        ui.telemetryDetails->setHtml(controller->telemetryModeDetails(value));
    }
}

void FeedbackConfigWidgetPrivate::surveySliderChanged()
{
    if (!controller->feedbackProvider())
        return;
    ui.surveyLabel->setText(controller->surveyModeDescription(ui.surveySlider->value()));
    colorSlider(ui.surveySlider);
    describeSliders();
}

// A screen reader hears the level's name and what it shares, not a number.
void FeedbackConfigWidgetPrivate::describeSliders()
{
    const int telemetry = ui.telemetrySlider->value();
    const QString name = controller->telemetryModeName(telemetry);
    Accessibility::setSliderValueText(
        ui.telemetrySlider, name,
        FeedbackConfigWidget::tr("%1: %2", "telemetry level name, its description")
            .arg(name, controller->telemetryModeDescription(telemetry)));
    const QString survey = controller->surveyModeDescription(ui.surveySlider->value());
    Accessibility::setSliderValueText(ui.surveySlider, survey, survey);
}

namespace {

// Relative luminance and contrast ratio as the web's accessibility guidelines
// define them.
double luminance(const QColor &color)
{
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Green when nothing is shared, through yellow, to red when everything is;
// then made darker on light surroundings, lighter on dark ones, keeping the
// hue, until the fill stands out 3:1 from the window and the groove.
void FeedbackConfigWidgetPrivate::colorSlider(QSlider *slider)
{
    const double x = 2.0 * slider->value() / slider->maximum();
    const auto channel = [](double v) { return v <= 0 ? 0 : v > 1 ? 255 : int(v * 255); };
    QColor color(channel(x), channel(2 - x), 0);

    QPalette palette = slider->palette();
    const QColor window = palette.color(QPalette::Current, QPalette::Window);
    const QColor button = palette.color(QPalette::Current, QPalette::Button);
    // The groove is drawn in shades of the button colour, the fill as a
    // gradient up to a lighter shade of the highlight.
    const QColor surroundings[] = { window, button.darker(120), button.lighter(120) };
    const bool darken = luminance(window) > 0.18;
    const auto weakest = [&](const QColor &fill) {
        double least = 21;
        for (const QColor &around : surroundings)
            least = std::min({ least, contrast(fill, around), contrast(fill.lighter(130), around) });
        return least;
    };
    float hue, saturation, lightness;
    color.getHslF(&hue, &saturation, &lightness);
    while (weakest(color) < 3.0 && lightness > 0.0f && lightness < 1.0f) {
        lightness = std::clamp(lightness + (darken ? -0.01f : 0.01f), 0.0f, 1.0f);
        color = QColor::fromHslF(hue, saturation, lightness);
    }

    palette.setBrush(QPalette::All, QPalette::Highlight, QBrush(color));
    slider->setPalette(palette);
}

void FeedbackConfigWidgetPrivate::showAuditLog()
{
    if (auditLogController->hasLogEntries()) {
        // Held by a guard: the page may go while the dialog runs.
        QPointer<AuditLogBrowserDialog> dialog = new AuditLogBrowserDialog(q);
        dialog->setLogController(auditLogController);
        dialog->exec();
        delete dialog;
    } else {
        QMessageBox box(QMessageBox::Information, QString(),
                        FeedbackConfigWidget::tr("No data has been sent at this point."), QMessageBox::Ok, q);
        // Our own text: Qt's catalogue for its standard buttons may not be loaded.
        box.button(QMessageBox::Ok)->setText(FeedbackConfigWidget::tr("OK"));
        box.exec();
    }
}

/*!
    \class Ambrix::FeedbackConfigWidget
    \brief The page on which the user chooses how much telemetry to share and
    how often to be invited to surveys.

    The widget shows one provider's choice, explains each level, lists what a
    level would share (or the exact JSON that would be sent), and links to the
    record of what was already sent. It never writes to the provider: read
    telemetryMode() and surveyInterval() and store them yourself, as
    FeedbackConfigDialog does when it is accepted.
*/

/*!
    Creates the page as a child of \a parent. It is disabled until
    setFeedbackProvider() gives it a provider.
*/
FeedbackConfigWidget::FeedbackConfigWidget(QWidget *parent)
    : QWidget(parent)
    , d(new FeedbackConfigWidgetPrivate(this))
{
    d->ui.setupUi(this);
    d->ui.noTelemetryLabel->setText(d->controller->telemetryModeDescription(0));

    connect(d->ui.telemetrySlider, &QSlider::valueChanged, this, [this] { d->telemetrySliderChanged(); });
    connect(d->ui.telemetrySlider, &QSlider::valueChanged, this, &FeedbackConfigWidget::configurationChanged);
    connect(d->ui.surveySlider, &QSlider::valueChanged, this, [this] { d->surveySliderChanged(); });
    connect(d->ui.surveySlider, &QSlider::valueChanged, this, &FeedbackConfigWidget::configurationChanged);

    // Sharp at any scale, unlike a pixmap.
    d->ui.rawTelemetryButton->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    connect(d->ui.rawTelemetryButton, &QPushButton::toggled, this, [this] { d->telemetrySliderChanged(); });
    // The lists can be read line by line with the keyboard.
    d->ui.telemetryDetails->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    d->describeSliders();

    d->auditLogController = new AuditLogUiController(this);
    connect(d->ui.auditLogLabel, &QLabel::linkActivated, this, [this] { d->showAuditLog(); });
    Accessibility::presentAsLink(d->ui.auditLogLabel);
    d->ui.auditLogLabel->installEventFilter(this);

    setEnabled(false);
}

/*!
    Destroys the page. The provider is not owned and stays.
*/
FeedbackConfigWidget::~FeedbackConfigWidget() = default;

/*!
    Returns the provider the page shows, or null before one was set.
*/
Provider *FeedbackConfigWidget::feedbackProvider() const
{
    return d->controller->feedbackProvider();
}

/*!
    Shows the choice of \a provider, which must outlive the page, and enables
    the page; a null \a provider disables it. The telemetry slider offers only
    the levels at which the provider has data sources at this moment; with no
    level besides sharing nothing it is disabled. Later changes of the
    provider do not move the sliders.
*/
void FeedbackConfigWidget::setFeedbackProvider(Provider *provider)
{
    d->controller->setFeedbackProvider(provider);

    if (provider) {
        const int modeCount = d->controller->telemetryModeCount();
        d->ui.telemetrySlider->setEnabled(modeCount > 1);
        d->ui.telemetryStack->setEnabled(modeCount > 1);
        if (modeCount > 1)
            d->ui.telemetrySlider->setMaximum(modeCount - 1);
        d->ui.telemetrySlider->setValue(d->controller->telemetryModeToIndex(provider->telemetryMode()));
        d->ui.surveySlider->setValue(d->controller->surveyIntervalToIndex(provider->surveyInterval()));
        d->surveySliderChanged();
    }

    setEnabled(provider != nullptr);
}

/*!
    Returns the telemetry mode the user chose with the slider.
*/
Provider::TelemetryMode FeedbackConfigWidget::telemetryMode() const
{
    return d->controller->telemetryIndexToMode(d->ui.telemetrySlider->value());
}

/*!
    Returns the survey interval the user chose, in days: -1 for no surveys,
    90 for at most one survey every 90 days, 0 for every survey.
*/
int FeedbackConfigWidget::surveyInterval() const
{
    return d->controller->surveyIndexToInterval(d->ui.surveySlider->value());
}

/*!
    Lets Tab and Shift+Tab leave the link to the audit log (\a watched) in
    either direction; a label with a link would otherwise keep the focus on
    its link. Other events, and other objects' events, pass on untouched.
*/
bool FeedbackConfigWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d->ui.auditLogLabel && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool backwards = key->key() == Qt::Key_Backtab
            || (key->key() == Qt::Key_Tab && key->modifiers().testFlag(Qt::ShiftModifier));
        if ((backwards || key->key() == Qt::Key_Tab) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            focusNextPrevChild(!backwards);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

/*!
    \fn void Ambrix::FeedbackConfigWidget::configurationChanged()

    Emitted after the user moved either slider, once the page shows the new
    choice. Toggling the raw-data view does not emit it.
*/
