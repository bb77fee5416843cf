// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "qmldatasourcewrappers_p.h"

#include <AmbrixCore/applicationversionsource.h>
#include <AmbrixCore/compilerinfosource.h>
#include <AmbrixCore/cpuinfosource.h>
#include <AmbrixCore/localeinfosource.h>
#include <AmbrixCore/openglinfosource.h>
#include <AmbrixCore/platforminfosource.h>
#include <AmbrixCore/qpainfosource.h>
#include <AmbrixCore/qtversionsource.h>
#include <AmbrixCore/screeninfosource.h>
#include <AmbrixCore/startcountsource.h>
#include <AmbrixCore/usagetimesource.h>

namespace Ambrix {

// A wrapper does nothing but give its base a new core source of its kind.
#define AMBRIX_QML_SOURCE_WRAPPER(Source) \
    Qml##Source::Qml##Source(QObject *parent) \
        : QmlAbstractDataSource(new Source, parent) \
    { \
    }

// Each line expands to one constructor: CpuInfoSource becomes
// QmlCpuInfoSource::QmlCpuInfoSource(QObject *parent), which passes a new CpuInfoSource to
// QmlAbstractDataSource. The argument must therefore be the exact name of the core class, and the
// header must declare the same name with Qml in front. The base class deletes the new source in
// its destructor unless a provider has received it by then.
AMBRIX_QML_SOURCE_WRAPPER(ApplicationVersionSource)
AMBRIX_QML_SOURCE_WRAPPER(CompilerInfoSource)
AMBRIX_QML_SOURCE_WRAPPER(CpuInfoSource)
AMBRIX_QML_SOURCE_WRAPPER(LocaleInfoSource)
AMBRIX_QML_SOURCE_WRAPPER(OpenGLInfoSource)
AMBRIX_QML_SOURCE_WRAPPER(PlatformInfoSource)
AMBRIX_QML_SOURCE_WRAPPER(QPAInfoSource)
AMBRIX_QML_SOURCE_WRAPPER(QtVersionSource)
AMBRIX_QML_SOURCE_WRAPPER(ScreenInfoSource)
AMBRIX_QML_SOURCE_WRAPPER(StartCountSource)
AMBRIX_QML_SOURCE_WRAPPER(UsageTimeSource)

#undef AMBRIX_QML_SOURCE_WRAPPER

} // namespace Ambrix
