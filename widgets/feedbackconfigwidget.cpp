// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "feedbackconfigwidget.h"
#include "ui_feedbackconfigwidget.h"

#include "auditlogbrowserdialog_p.h"

#include <AmbrixCore/auditloguicontroller.h>
#include <AmbrixCore/feedbackconfiguicontroller.h>

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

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
}

// Green when nothing is shared, through yellow, to red when everything is.
void FeedbackConfigWidgetPrivate::colorSlider(QSlider *slider)
{
    const double x = 2.0 * slider->value() / slider->maximum();
    const auto channel = [](double v) { return v <= 0 ? 0 : v > 1 ? 255 : int(v * 255); };
    QColor color(channel(x), channel(2 - x), 0);

    const QColor base = QGuiApplication::palette().color(QPalette::Current, QPalette::Base);
    color = base.lightness() > 128 ? color.lighter(150) : color.darker(150);

    QPalette palette = slider->palette();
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
        QMessageBox::information(q, QString(), FeedbackConfigWidget::tr("No data has been sent at this point."),
                                 QMessageBox::Ok, QMessageBox::NoButton);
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

    // The button floats over the details view, in its bottom corner.
    d->ui.rawTelemetryButton->setParent(d->ui.telemetryDetails);
    d->ui.rawTelemetryButton->setIcon(QIcon(style()->standardPixmap(QStyle::SP_DialogHelpButton)));
    d->ui.telemetryDetails->installEventFilter(this);
    connect(d->ui.rawTelemetryButton, &QPushButton::toggled, this, [this] { d->telemetrySliderChanged(); });

    d->auditLogController = new AuditLogUiController(this);
    connect(d->ui.auditLogLabel, &QLabel::linkActivated, this, [this] { d->showAuditLog(); });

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
    Keeps the raw-data button in the bottom corner of the details view, clear
    of its vertical scroll bar, whatever \a event the view (\a watched)
    receives. Never consumes the event.
*/
bool FeedbackConfigWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d->ui.telemetryDetails) {
        QTextBrowser *view = d->ui.telemetryDetails;
        QPushButton *button = d->ui.rawTelemetryButton;
        int x = view->width() - button->width() - style()->pixelMetric(QStyle::PM_LayoutRightMargin);
        if (view->verticalScrollBar()->isVisible())
            x -= view->verticalScrollBar()->width();
        const int y = view->height() - button->height() - style()->pixelMetric(QStyle::PM_LayoutBottomMargin);
        button->move(x, y);
    }
    return QWidget::eventFilter(watched, event);
}

/*!
    \fn void Ambrix::FeedbackConfigWidget::configurationChanged()

    Emitted after the user moved either slider, once the page shows the new
    choice. Toggling the raw-data view does not emit it.
*/
