// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "screenfit_p.h"

#include <QtCore/QEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace {

// Watches one window as an event filter and refits it on each Show event, letting the event
// continue afterwards. Frame margins come first, because both the size limit and the position
// depend on them.
class ScreenFit : public QObject
{
public:
    explicit ScreenFit(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        const QScreen *screen = m_window->screen();
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        QMargins frame(m_window->geometry().left() - m_window->frameGeometry().left(),
                       m_window->geometry().top() - m_window->frameGeometry().top(),
                       m_window->frameGeometry().right() - m_window->geometry().right(),
                       m_window->frameGeometry().bottom() - m_window->geometry().bottom());
        // Before the window manager framed it, reckon with a title bar.
        if (frame.isNull() && m_window->isWindow() && !(m_window->windowFlags() & Qt::FramelessWindowHint)) {
            const int border = m_window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_window) + 2;
            const int title = m_window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, m_window);
            frame = QMargins(border, title + border, border, border);
        }
        const QSize room = available.size().shrunkBy(frame);
        // The minimum size is applied last and so wins: height 1000 with room for 700 and a
        // minimum of 800 ends at 800.
        const QSize size = m_window->size().boundedTo(room).expandedTo(m_window->minimumSize());
        if (size != m_window->size())
            m_window->resize(size);

        QRect outer = QRect(m_window->pos(), size.grownBy(frame));
        // QRect::right() is left + width - 1, hence the + 1: with 0 to 1919 available and width
        // 800, left may reach 1120. At width 2000 the bound would be -80; std::max raises it to 0,
        // since std::clamp needs low <= high, and the left edge stays visible.
        outer.moveLeft(std::clamp(outer.left(), available.left(), std::max(available.left(), available.right() - outer.width() + 1)));
        outer.moveTop(std::clamp(outer.top(), available.top(), std::max(available.top(), available.bottom() - outer.height() + 1)));
        if (outer.topLeft() != m_window->pos())
            m_window->move(outer.topLeft());
    }

    QWidget *const m_window;
};

} // namespace

void Ambrix::fitToScreenWhenShown(QWidget *window)
{
    // The window owns the filter as its parent. A second call for the same window adds a second
    // filter.
    window->installEventFilter(new ScreenFit(window));
}
