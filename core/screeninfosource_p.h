// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SCREENINFOSOURCE_P_H
#define AMBRIX_SCREENINFOSOURCE_P_H

#include <QtCore/QSize>
#include <QtCore/QVariant>

namespace Ambrix {

// Physical dots per inch rounded half away from zero. A value that is not
// finite (a screen reporting no physical size) gives 0, and one beyond the
// range of int is clamped to it.
int roundedDpi(qreal dpi);

// One element of the screens list, made from what a QScreen reports.
QVariantMap screenEntry(const QSize &size, qreal physicalDpi, qreal devicePixelRatio);

} // namespace Ambrix

#endif
