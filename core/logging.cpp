// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "logging_p.h"

namespace Ambrix {
// Debug output only when the application's logging rules ask for it.
Q_LOGGING_CATEGORY(lcAmbrix, "org.cadrel.Ambrix", QtInfoMsg)
}
