// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_BUILTINSOURCES_P_H
#define AMBRIX_BUILTINSOURCES_P_H

#include "abstractdatasource.h"

#include <memory>
#include <vector>

namespace Ambrix {

// One of each of the library's own data sources whose id is fixed: what a
// reader of payloads asks to tell the library's members and modes from an
// application's. A new source of that kind is added here.
std::vector<std::unique_ptr<AbstractDataSource>> createBuiltInSources();

} // namespace Ambrix

#endif
