// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_ACCESSIBILITY_P_H
#define AMBRIX_ACCESSIBILITY_P_H

#include <QtCore/QString>

class QLabel;
class QSlider;
class QWidget;

namespace Ambrix {

namespace Accessibility {

// What assistive technology is told about the library's own widgets beyond
// what Qt's generic interfaces say. Each call may be repeated; the first one
// installs the interface factory.

// The slider reads \a valueText as its value (where the platform takes a
// text) and says \a description alongside it.
void setSliderValueText(QSlider *slider, const QString &valueText, const QString &description);

// The label's one link is presented as a link, activated by the link action.
void presentAsLink(QLabel *label);

// The widget is a notification: showing it is announced with its
// accessible name and description.
void presentAsNotification(QWidget *widget);

// Says \a message through assistive technology, as a notification of
// \a window, without showing anything on screen.
void announce(QWidget *window, const QString &message);

} // namespace Accessibility

} // namespace Ambrix

#endif
