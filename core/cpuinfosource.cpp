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

/*!
    \class Ambrix::CpuInfoSource
    \brief Reports the processor architecture and the number of hardware threads.

    The source's id is "cpu" and it is reported from
    Provider::DetailedSystemInformation on. Its value is an object with the members "architecture"
    (QSysInfo::currentCpuArchitecture(), such as "x86_64") and "count"
    (QThread::idealThreadCount()), for example
    `{"architecture": "x86_64", "count": 8}`.
*/

/*!
    Creates the source. Hand it to Provider::addDataSource(), which owns it.
*/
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
