// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "notificationpopup.h"
#include "ui_notificationpopup.h"

#include "accessibility_p.h"
#include "feedbackconfigdialog.h"
#include "logging_p.h"

#include <AmbrixCore/provider.h>
#include <AmbrixCore/surveyinfo.h>

#include <QtCore/QPointer>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QIconEngine>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QStyle>

#include <algorithm>

using namespace Ambrix;

namespace {

// A cross drawn in the text colour of the button it sits on, at whatever
// size and scale it is asked for: it stands out from any palette the way
// the button's text does, and stays sharp on dense screens.
class CloseGlyph : public QIconEngine
{
public:
    explicit CloseGlyph(QWidget *button) : m_button(button) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette palette = m_button ? m_button->palette() : QGuiApplication::palette();
        const QColor colour = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                            QPalette::ButtonText);
        const qreal side = std::min(rect.width(), rect.height());
        const QRectF cross = QRectF(QPointF(0, 0), QSizeF(side, side) * 0.5).translated(
            QRectF(rect).center() - QPointF(side, side) * 0.25);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(colour, std::max<qreal>(1.5, side / 9), Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(cross.topLeft(), cross.bottomRight());
        painter->drawLine(cross.topRight(), cross.bottomLeft());
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Qt asks for the size in device pixels already.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), pixmap.size()), mode, state);
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine *clone() const override { return new CloseGlyph(m_button); }

private:
    QPointer<QWidget> m_button;
};

} // namespace

namespace Ambrix {

class NotificationPopupPrivate
{
public:
    explicit NotificationPopupPrivate(NotificationPopup *q) : q(q) {}

    void showEncouragement();
    void showSurvey(const SurveyInfo &info);
    void slideIn();
    void hidePopup();
    void action();
    int xPosition() const;

    Provider *provider = nullptr;
    SurveyInfo survey;
    QPropertyAnimation *animation = nullptr;
    Ui::NotificationPopup ui;
    NotificationPopup *const q;
};

} // namespace Ambrix

void NotificationPopupPrivate::showEncouragement()
{
    if (q->isVisible())
        return;
    survey = SurveyInfo();

    const QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty()) {
        ui.title->setText(NotificationPopup::tr("Help us make this application better!"));
        ui.message->setText(NotificationPopup::tr(
            "You can help us improving this application by sharing statistics and participate in surveys."));
    } else {
        ui.title->setText(NotificationPopup::tr("Help us make %1 better!").arg(name));
        ui.message->setText(NotificationPopup::tr(
            "You can help us improving %1 by sharing statistics and participate in surveys.").arg(name));
    }
    ui.actionButton->setText(NotificationPopup::tr("&Contribute…", "@action:button"));
    slideIn();
}

void NotificationPopupPrivate::showSurvey(const SurveyInfo &info)
{
    if (q->isVisible())
        return;
    survey = info;

    const QString name = QGuiApplication::applicationDisplayName();
    ui.title->setText(NotificationPopup::tr("We are looking for your feedback!"));
    if (name.isEmpty()) {
        ui.message->setText(NotificationPopup::tr(
            "We would like a few minutes of your time to provide feedback about this application in a survey."));
    } else {
        ui.message->setText(NotificationPopup::tr(
            "We would like a few minutes of your time to provide feedback about %1 in a survey.").arg(name));
    }
    ui.actionButton->setText(NotificationPopup::tr("&Participate"));
    slideIn();
}

int NotificationPopupPrivate::xPosition() const
{
    if (QGuiApplication::layoutDirection() != Qt::LeftToRight)
        return 0;
    return q->parentWidget()->width() - q->width();
}

void NotificationPopupPrivate::slideIn()
{
    // Without a window to appear in there is nowhere to slide to.
    if (!q->parentWidget())
        return;

    // Said by a screen reader when the popup shows.
    q->setAccessibleName(ui.title->text());
    q->setAccessibleDescription(ui.message->text());
    q->show();
    q->resize(q->sizeHint());

    const int parentHeight = q->parentWidget()->height();
    const QPoint start(xPosition(), parentHeight);
    q->move(start);

    if (!animation)
        animation = new QPropertyAnimation(q, "pos", q);
    animation->setStartValue(start);
    animation->setEndValue(QPoint(xPosition(), parentHeight - q->height()));
    animation->setDuration(100);
    animation->setEasingCurve(QEasingCurve::InQuad);
    animation->start(QAbstractAnimation::KeepWhenStopped);
    // The focus stays with the user's work: keystrokes meant for it must not
    // land on the popup. Tab or the action's mnemonic reach it.
}

void NotificationPopupPrivate::hidePopup()
{
    if (animation)
        animation->stop();
    q->hide();
}

void NotificationPopupPrivate::action()
{
    QPointer<NotificationPopup> guard(q);
    if (survey.isValid()) {
        // A browser that fails to open does not stop the survey counting as taken.
        QDesktopServices::openUrl(survey.url());
        if (provider)
            provider->surveyCompleted(survey);
    } else {
        QPointer<FeedbackConfigDialog> dialog = new FeedbackConfigDialog(q);
        dialog->setFeedbackProvider(provider);
        dialog->exec();
        delete dialog;
    }
    if (guard)
        hidePopup();
}

/*!
    \class Ambrix::NotificationPopup
    \brief A panel that slides up into the bottom corner of a window to invite
    the user to contribute statistics or to take a survey.

    Create one with the main window as its parent and hand it the provider
    with setFeedbackProvider(); from then on it shows itself when the provider
    emits Provider::showEncouragementMessage() or Provider::surveyAvailable().
    Its action button opens a FeedbackConfigDialog, or opens the survey in the
    web browser and reports it to Provider::surveyCompleted(). An invitation
    that arrives while the popup is shown is dropped. The popup hides when the
    user acts, presses its close button or presses Escape; it never hides by
    itself.

    The popup does not take the keyboard focus when it appears, so that what
    the user types still goes to their work. It is reached with Tab, and its
    action button with its mnemonic (Alt+C to contribute, Alt+P to take the
    survey). Screen readers announce it as a notification with its title and
    message.
*/

/*!
    Creates the hidden popup inside \a parent, the window it appears in, and
    follows the parent's geometry from then on. A popup created without a
    parent logs a warning and never shows.
*/
NotificationPopup::NotificationPopup(QWidget *parent)
    : QWidget(parent)
    , d(new NotificationPopupPrivate(this))
{
    d->ui.setupUi(this);
    d->ui.frame->setAutoFillBackground(true);
    d->ui.closeButton->setIcon(QIcon(new CloseGlyph(d->ui.closeButton)));
    d->ui.closeButton->setToolTip(d->ui.closeButton->accessibleName());
    Accessibility::presentAsNotification(this);

    connect(d->ui.actionButton, &QPushButton::clicked, this, [this] { d->action(); });
    connect(d->ui.closeButton, &QPushButton::clicked, this, [this] { d->hidePopup(); });

    if (parent)
        parent->installEventFilter(this);
    else
        qCWarning(lcAmbrix) << "NotificationPopup needs a parent widget to appear in; it will not be shown";

    hide();
}

/*!
    Destroys the popup. The provider is not owned and stays.
*/
NotificationPopup::~NotificationPopup() = default;

/*!
    Lets the popup show the invitations of \a provider, which must outlive
    it. Each call adds the connections: providers set earlier stay connected.
*/
void NotificationPopup::setFeedbackProvider(Provider *provider)
{
    d->provider = provider;
    if (!provider)
        return;
    connect(provider, &Provider::showEncouragementMessage, this, [this] { d->showEncouragement(); });
    connect(provider, &Provider::surveyAvailable, this,
            [this](const SurveyInfo &survey) { d->showSurvey(survey); });
}

/*!
    Keeps the visible popup in the bottom corner of its parent whatever
    \a event the parent (\a watched) receives: a slide that is still running
    heads for the new place, a popup at rest moves there at once. Never
    consumes the event.
*/
bool NotificationPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && isVisible()) {
        const QPoint target(d->xPosition(), parentWidget()->height() - height());
        if (d->animation && d->animation->state() == QAbstractAnimation::Running)
            d->animation->setEndValue(target);
        else
            move(target);
    }
    return QWidget::eventFilter(watched, event);
}

/*!
    Hides the visible popup when \a event is the release of Escape. Every key
    release that reaches the popup stays with it.
*/
void NotificationPopup::keyReleaseEvent(QKeyEvent *event)
{
    if (isVisible() && event->key() == Qt::Key_Escape)
        d->hidePopup();
}
