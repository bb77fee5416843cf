// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "cpuinfosource.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSysInfo>
#include <QtCore/QThread>

using namespace Ambrix;

CpuInfoSource::CpuInfoSource()
    : AbstractDataSource(QStringLiteral("cpu"), Provider::DetailedSystemInformation)
{
}

QString CpuInfoSource::name() const
{
    return QCoreApplication::translate("Ambrix::CpuInfoSource", "CPU information");
}

QString CpuInfoSource::description() const
{
    return QCoreApplication::translate("Ambrix::CpuInfoSource",
                                       "The amount and type of CPUs in the system.");
}

QVariant CpuInfoSource::data()
{
    return QVariantMap{
        { QStringLiteral("architecture"), QSysInfo::currentCpuArchitecture() },
        { QStringLiteral("count"), QThread::idealThreadCount() },
    };
}
