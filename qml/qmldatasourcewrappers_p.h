// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers
// Internal header, not part of the public API.

#ifndef AMBRIX_QMLDATASOURCEWRAPPERS_P_H
#define AMBRIX_QMLDATASOURCEWRAPPERS_P_H

#include "qmlabstractdatasource_p.h"

namespace Ambrix {

// Base named in full so that QML tooling finds it.
class QmlApplicationVersionSource : public Ambrix::QmlAbstractDataSource
{
    Q_OBJECT
public:
    // The default argument is needed for registration with qmlRegisterType, which creates elements
    // through a default constructor.
    explicit QmlApplicationVersionSource(QObject *parent = nullptr);
};

class QmlCompilerInfoSource : public Ambrix::QmlAbstractDataSource
{
    Q_OBJECT
public:
    explicit QmlCompilerInfoSource(QObject *parent = nullptr);
};

// Adds nothing to its base but the kind of source; mode, ownership and the warning about skipped
// sources are inherited.
class QmlCpuInfoSource : public Ambrix::QmlAbstractDataSource
{
    Q_OBJECT
public:
    explicit QmlCpuInfoSource(QObject *parent = nullptr);
};

class QmlLocaleInfoSource : public Ambrix::QmlAbstractDataSource
{
    Q_OBJECT
public:
    explicit QmlLocaleInfoSource(QObject *parent = nullptr);
};

class QmlOpenGLInfoSource : public Ambrix::QmlAbstractDataSource
{
    Q_OBJECT
public:
    explicit QmlOpenGLInfoSource(QObject *parent = nullptr);
};

// Q_OBJECT gives the wrapper a meta-object of its own; without it the registration would see the
// one of the base class.
class QmlPlatformInfoSource : public Ambrix::QmlAbstractDataSource
{
    Q_OBJECT
public:
    explicit QmlPlatformInfoSource(QObject *parent = nullptr);
};

// Qml is pasted in front of the core class name unchanged, so QPA keeps its capitals.
class QmlQPAInfoSource : public Ambrix::QmlAbstractDataSource
{
    Q_OBJECT
public:
    explicit QmlQPAInfoSource(QObject *parent = nullptr);
};

class QmlQtVersionSource : public Ambrix::QmlAbstractDataSource
{
    Q_OBJECT
public:
    explicit QmlQtVersionSource(QObject *parent = nullptr);
};

class QmlScreenInfoSource : public Ambrix::QmlAbstractDataSource
{
    Q_OBJECT
public:
    explicit QmlScreenInfoSource(QObject *parent = nullptr);
};

class QmlStartCountSource : public Ambrix::QmlAbstractDataSource
{
    Q_OBJECT
public:
    explicit QmlStartCountSource(QObject *parent = nullptr);
};

class QmlUsageTimeSource : public Ambrix::QmlAbstractDataSource
{
    Q_OBJECT
public:
    // A further wrapper of this kind takes three steps: a class here, a macro line in the source
    // file and a registration in QmlPlugin::registerTypes().
    explicit QmlUsageTimeSource(QObject *parent = nullptr);
};

} // namespace Ambrix

#endif
