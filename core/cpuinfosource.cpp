// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "cpuinfosource.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSysInfo>
#include <QtCore/QThread>

using namespace Ambrix;

// The members of the value, declared as the source's fields.
static const auto architectureField = QStringLiteral("architecture");
static const auto countField = QStringLiteral("count");

CpuInfoSource::CpuInfoSource()
    : AbstractDataSource(QStringLiteral("cpu"), Provider::DetailedSystemInformation)
{
    setFields({ architectureField, countField });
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
        { architectureField, QSysInfo::currentCpuArchitecture() },
        { countField, QThread::idealThreadCount() },
    };
}
