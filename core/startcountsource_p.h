// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_STARTCOUNTSOURCE_P_H
#define AMBRIX_STARTCOUNTSOURCE_P_H

#include "abstractdatasource_p.h"

namespace Ambrix {

class ProviderPrivate;

class StartCountSourcePrivate : public AbstractDataSourcePrivate
{
public:
    ProviderPrivate *provider = nullptr; // not owned; the provider owns the source
};

} // namespace Ambrix

#endif
