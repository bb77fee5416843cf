// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "qmlabstractdatasource_p.h"

#include <AmbrixCore/abstractdatasource.h>

#include <QtQml/QQmlInfo>

namespace Ambrix {

QmlAbstractDataSource::QmlAbstractDataSource(AbstractDataSource *source, QObject *parent)
    : QObject(parent)
    , m_source(source)
{
}

QmlAbstractDataSource::~QmlAbstractDataSource()
{
    // A source no provider received would otherwise never be deleted.
    if (!m_handedOver)
        delete m_source;
}

AbstractDataSource *QmlAbstractDataSource::wrappedSource() const
{
    return m_source;
}

Provider::TelemetryMode QmlAbstractDataSource::telemetryMode() const
{
    return m_source ? m_source->telemetryMode() : Provider::DetailedUsageStatistics;
}

void QmlAbstractDataSource::setTelemetryMode(Provider::TelemetryMode mode)
{
    // Compared with what is stored, not what is reported: NoTelemetry reads
    // back as DetailedUsageStatistics, and writing it again is a change again.
    if (assign(m_source, &AbstractDataSource::telemetryMode, &AbstractDataSource::setTelemetryMode, mode))
        Q_EMIT telemetryModeChanged();
}

Provider *QmlAbstractDataSource::receiver() const
{
    return m_receiver;
}

bool QmlAbstractDataSource::wasHandedOver() const
{
    return m_handedOver;
}

void QmlAbstractDataSource::handOver(Provider *provider)
{
    m_handedOver = true;
    m_receiver = provider;
    if (m_complete)
        warnIfSkipped();
}

void QmlAbstractDataSource::sourceDeleted()
{
    m_source = nullptr;
}

void QmlAbstractDataSource::classBegin()
{
    m_complete = false;
}

void QmlAbstractDataSource::componentComplete()
{
    m_complete = true;
    // Bindings have been evaluated now; an identifier bound to an expression
    // arrives only here.
    if (m_handedOver)
        warnIfSkipped();
}

// The provider skips such a source in every payload; tell the QML author where it is.
void QmlAbstractDataSource::warnIfSkipped() const
{
    if (!m_source)
        return;
    if (m_source->id().isEmpty())
        qmlWarning(this) << "Data source without sourceId: the provider skips it";
    else if (m_source->description().isEmpty())
        qmlWarning(this) << "Data source \"" << m_source->id()
                          << "\" has no description: the provider skips it";
}

} // namespace Ambrix
