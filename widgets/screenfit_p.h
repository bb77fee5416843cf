// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SCREENFIT_P_H
#define AMBRIX_SCREENFIT_P_H

class QWidget;

namespace Ambrix {

// Each time \a window is shown, shrinks it to the screen's available area if
// it is larger, and moves it so that its frame lies inside that area. What
// does not fit then has to scroll, or give up space the layout allows.
void fitToScreenWhenShown(QWidget *window);

} // namespace Ambrix

#endif
