// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider_p.h"

using namespace Ambrix;

// Encouragement is not planned yet: the timer never runs.

void ProviderPrivate::planEncouragement()
{
    encouragementTimer.stop();
}

void ProviderPrivate::fireEncouragement()
{
}
