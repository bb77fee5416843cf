// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "qmlproviderextension_p.h"

#include <AmbrixCore/abstractdatasource.h>
#include <AmbrixCore/provider.h>

#include <QtQml/QQmlInfo>

namespace Ambrix {

QmlProviderExtension::QmlProviderExtension(QObject *parent)
    : QObject(parent)
{
}

QmlProviderExtension::~QmlProviderExtension()
{
    // The provider's destructor has deleted the sources already: the
    // extension is its child and goes with its other children.
    for (const QPointer<QmlAbstractDataSource> &wrapper : std::as_const(m_handedOver)) {
        if (wrapper)
            wrapper->sourceDeleted();
    }
}

QQmlListProperty<QmlAbstractDataSource> QmlProviderExtension::sources()
{
    // No replace and no remove-last: the engine builds both from clear and append.
    return QQmlListProperty<QmlAbstractDataSource>(this, nullptr, &QmlProviderExtension::append,
                                                   &QmlProviderExtension::count,
                                                   &QmlProviderExtension::at,
                                                   &QmlProviderExtension::clear);
}

Provider *QmlProviderExtension::provider() const
{
    return qobject_cast<Provider *>(parent());
}

void QmlProviderExtension::append(QmlAbstractDataSource *source)
{
    if (!source) {
        qmlWarning(parent()) << "Ignoring a null data source";
        return;
    }
    Provider *target = provider();
    if (!target) {
        qmlWarning(this) << "Data source list without a provider";
        return;
    }
    if (!m_sources.contains(source)) {
        // A wrapper created from script may go before its provider does.
        connect(source, &QObject::destroyed, this, [this](QObject *gone) {
            m_sources.removeIf([gone](QmlAbstractDataSource *s) { return static_cast<QObject *>(s) == gone; });
        });
    }
    m_sources.append(source);
    // Replace and remove-last append the held wrappers again; their sources
    // must not be handed over twice.
    if (source->wasHandedOver()) {
        if (source->receiver() != target)
            qmlWarning(source) << "Data source already belongs to another provider; not added";
        return;
    }
    m_handedOver.append(source);
    target->addDataSource(source->wrappedSource());
    source->handOver(target);
}

void QmlProviderExtension::append(QQmlListProperty<QmlAbstractDataSource> *list,
                                  QmlAbstractDataSource *source)
{
    static_cast<QmlProviderExtension *>(list->object)->append(source);
}

qsizetype QmlProviderExtension::count(QQmlListProperty<QmlAbstractDataSource> *list)
{
    return static_cast<QmlProviderExtension *>(list->object)->m_sources.size();
}

QmlAbstractDataSource *QmlProviderExtension::at(QQmlListProperty<QmlAbstractDataSource> *list,
                                                qsizetype index)
{
    const auto &sources = static_cast<QmlProviderExtension *>(list->object)->m_sources;
    return index >= 0 && index < sources.size() ? sources.at(index) : nullptr;
}

void QmlProviderExtension::clear(QQmlListProperty<QmlAbstractDataSource> *list)
{
    // The provider keeps every source it received: it has no way to give one back.
    static_cast<QmlProviderExtension *>(list->object)->m_sources.clear();
}

} // namespace Ambrix
