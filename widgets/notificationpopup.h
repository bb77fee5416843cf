// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_NOTIFICATIONPOPUP_H
#define AMBRIX_NOTIFICATIONPOPUP_H

#include <AmbrixWidgets/ambrixwidgets_export.h>

#include <QtWidgets/QWidget>

#include <memory>

namespace Ambrix {

// Declares a popup widget that keeps its state in a private class, which is only forward-declared
// here, and that can also filter the events of other objects.
class NotificationPopupPrivate;
class Provider;

class AMBRIXWIDGETS_EXPORT NotificationPopup : public QWidget
{
    Q_OBJECT

public:
    explicit NotificationPopup(QWidget *parent);
    // Needs its definition where NotificationPopupPrivate is complete, because destroying d
    // deletes it.
    ~NotificationPopup() override;

    void setFeedbackProvider(Provider *provider);

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    friend class NotificationPopupPrivate;
    std::unique_ptr<NotificationPopupPrivate> d;
};

} // namespace Ambrix

#endif
