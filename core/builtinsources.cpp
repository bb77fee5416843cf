// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "builtinsources_p.h"

#include "applicationversionsource.h"
#include "compilerinfosource.h"
#include "cpuinfosource.h"
#include "localeinfosource.h"
#include "openglinfosource.h"
#include "platforminfosource.h"
#include "qpainfosource.h"
#include "qtversionsource.h"
#include "screeninfosource.h"
#include "startcountsource.h"
#include "usagetimesource.h"

namespace Ambrix {

/*!
    Returns a new instance of each of the library's data sources whose id is
    fixed, owned by the caller. Their settings are not loaded; only their id,
    telemetry mode, name and description are meant to be read.
*/
std::vector<std::unique_ptr<AbstractDataSource>> createBuiltInSources()
{
    std::vector<std::unique_ptr<AbstractDataSource>> sources;
    sources.push_back(std::make_unique<ApplicationVersionSource>());
    sources.push_back(std::make_unique<CompilerInfoSource>());
    sources.push_back(std::make_unique<CpuInfoSource>());
    sources.push_back(std::make_unique<LocaleInfoSource>());
    sources.push_back(std::make_unique<OpenGLInfoSource>());
    sources.push_back(std::make_unique<PlatformInfoSource>());
    sources.push_back(std::make_unique<QPAInfoSource>());
    sources.push_back(std::make_unique<QtVersionSource>());
    sources.push_back(std::make_unique<ScreenInfoSource>());
    sources.push_back(std::make_unique<StartCountSource>());
    sources.push_back(std::make_unique<UsageTimeSource>());
    return sources;
}

} // namespace Ambrix
