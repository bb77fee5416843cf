// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers
// Internal header, not part of the public API.

#ifndef AMBRIX_QMLPROVIDEREXTENSION_P_H
#define AMBRIX_QMLPROVIDEREXTENSION_P_H

#include "qmlabstractdatasource_p.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/QQmlListProperty>

namespace Ambrix {

class Provider;

// Gives a QML-created Provider its default list property "sources". Its
// parent is the provider it extends.
class QmlProviderExtension : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("DefaultProperty", "sources")
    Q_PROPERTY(QQmlListProperty<Ambrix::QmlAbstractDataSource> sources READ sources)

public:
    explicit QmlProviderExtension(QObject *parent = nullptr);
    ~QmlProviderExtension() override;

    QQmlListProperty<QmlAbstractDataSource> sources();

private:
    static void append(QQmlListProperty<QmlAbstractDataSource> *list, QmlAbstractDataSource *source);
    static qsizetype count(QQmlListProperty<QmlAbstractDataSource> *list);
    static QmlAbstractDataSource *at(QQmlListProperty<QmlAbstractDataSource> *list, qsizetype index);
    static void clear(QQmlListProperty<QmlAbstractDataSource> *list);

    Provider *provider() const;
    void append(QmlAbstractDataSource *source);

    QList<QmlAbstractDataSource *> m_sources;
    // Every wrapper whose source this provider received, listed or not.
    QList<QPointer<QmlAbstractDataSource>> m_handedOver;
};

} // namespace Ambrix

#endif
