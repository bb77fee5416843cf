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

QmlApplicationVersionSource::QmlApplicationVersionSource(QObject *parent)
    : QmlAbstractDataSource(new ApplicationVersionSource, parent)
{
}

QmlCompilerInfoSource::QmlCompilerInfoSource(QObject *parent)
    : QmlAbstractDataSource(new CompilerInfoSource, parent)
{
}

QmlCpuInfoSource::QmlCpuInfoSource(QObject *parent)
    : QmlAbstractDataSource(new CpuInfoSource, parent)
{
}

QmlLocaleInfoSource::QmlLocaleInfoSource(QObject *parent)
    : QmlAbstractDataSource(new LocaleInfoSource, parent)
{
}

QmlOpenGLInfoSource::QmlOpenGLInfoSource(QObject *parent)
    : QmlAbstractDataSource(new OpenGLInfoSource, parent)
{
}

QmlPlatformInfoSource::QmlPlatformInfoSource(QObject *parent)
    : QmlAbstractDataSource(new PlatformInfoSource, parent)
{
}

QmlQPAInfoSource::QmlQPAInfoSource(QObject *parent)
    : QmlAbstractDataSource(new QPAInfoSource, parent)
{
}

QmlQtVersionSource::QmlQtVersionSource(QObject *parent)
    : QmlAbstractDataSource(new QtVersionSource, parent)
{
}

QmlScreenInfoSource::QmlScreenInfoSource(QObject *parent)
    : QmlAbstractDataSource(new ScreenInfoSource, parent)
{
}

QmlStartCountSource::QmlStartCountSource(QObject *parent)
    : QmlAbstractDataSource(new StartCountSource, parent)
{
}

QmlUsageTimeSource::QmlUsageTimeSource(QObject *parent)
    : QmlAbstractDataSource(new UsageTimeSource, parent)
{
}

} // namespace Ambrix
