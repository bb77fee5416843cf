// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_LOGGING_P_H
#define AMBRIX_LOGGING_P_H

#include <QtCore/QLoggingCategory>

namespace Ambrix {
Q_DECLARE_LOGGING_CATEGORY(lcAmbrix)
}

#endif
