// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Gives moc a translation unit for the tooling declarations.
#include "qmltypeinfo_p.h"
