// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers
// Internal header, not part of the public API.

#ifndef AMBRIX_QMLTYPEINFO_P_H
#define AMBRIX_QMLTYPEINFO_P_H

// What QmlPlugin::registerTypes() registers, told to QML tooling only: these
// declarations feed AmbrixQml.qmltypes and are never compiled into the plugin.

#include "qmldatasourcewrappers_p.h"
#include "qmlpropertyratiosource_p.h"
#include "qmlpropertysource_p.h"
#include "qmlproviderextension_p.h"

#include <AmbrixCore/auditloguicontroller.h>
#include <AmbrixCore/feedbackconfiguicontroller.h>
#include <AmbrixCore/provider.h>

#include <QtCore/QAbstractItemModel>
#include <QtQml/qqml.h>

namespace AmbrixQmlTypeInfo {

// The struct is only a carrier for moc: QML_FOREIGN makes the registration data describe the named
// class, so the library class needs no QML macros of its own. QML_EXTENDED adds the properties of
// QmlProviderExtension, including its default property, so data sources can be written directly
// inside a Provider element.
struct Provider
{
    Q_GADGET
    QML_FOREIGN(Ambrix::Provider)
    QML_NAMED_ELEMENT(Provider)
    QML_EXTENDED(Ambrix::QmlProviderExtension)
};

// Registered without being creatable, so that QML can name the base type, which is also the
// element type of the "sources" list. An attempt to instantiate it is refused with the text given
// here.
struct AbstractDataSource
{
    Q_GADGET
    QML_FOREIGN(Ambrix::QmlAbstractDataSource)
    QML_NAMED_ELEMENT(AbstractDataSource)
    QML_UNCREATABLE("abstract base class")
};

// The QML name comes from the macro argument, not from the struct: the C++ class
// QmlApplicationVersionSource appears in QML without its prefix. The creatable sources below
// follow the same pattern.
struct ApplicationVersionSource
{
    Q_GADGET
    QML_FOREIGN(Ambrix::QmlApplicationVersionSource)
    QML_NAMED_ELEMENT(ApplicationVersionSource)
};

struct CompilerInfoSource
{
    Q_GADGET
    QML_FOREIGN(Ambrix::QmlCompilerInfoSource)
    QML_NAMED_ELEMENT(CompilerInfoSource)
};

struct CpuInfoSource
{
    Q_GADGET
    QML_FOREIGN(Ambrix::QmlCpuInfoSource)
    QML_NAMED_ELEMENT(CpuInfoSource)
};

struct LocaleInfoSource
{
    Q_GADGET
    QML_FOREIGN(Ambrix::QmlLocaleInfoSource)
    QML_NAMED_ELEMENT(LocaleInfoSource)
};

struct OpenGLInfoSource
{
    Q_GADGET
    QML_FOREIGN(Ambrix::QmlOpenGLInfoSource)
    QML_NAMED_ELEMENT(OpenGLInfoSource)
};

struct PlatformInfoSource
{
    Q_GADGET
    QML_FOREIGN(Ambrix::QmlPlatformInfoSource)
    QML_NAMED_ELEMENT(PlatformInfoSource)
};

struct QPAInfoSource
{
    Q_GADGET
    QML_FOREIGN(Ambrix::QmlQPAInfoSource)
    QML_NAMED_ELEMENT(QPAInfoSource)
};

struct QtVersionSource
{
    Q_GADGET
    QML_FOREIGN(Ambrix::QmlQtVersionSource)
    QML_NAMED_ELEMENT(QtVersionSource)
};

struct ScreenInfoSource
{
    Q_GADGET
    QML_FOREIGN(Ambrix::QmlScreenInfoSource)
    QML_NAMED_ELEMENT(ScreenInfoSource)
};

struct StartCountSource
{
    Q_GADGET
    QML_FOREIGN(Ambrix::QmlStartCountSource)
    QML_NAMED_ELEMENT(StartCountSource)
};

struct UsageTimeSource
{
    Q_GADGET
    QML_FOREIGN(Ambrix::QmlUsageTimeSource)
    QML_NAMED_ELEMENT(UsageTimeSource)
};

struct PropertySource
{
    Q_GADGET
    QML_FOREIGN(Ambrix::QmlPropertySource)
    QML_NAMED_ELEMENT(PropertySource)
};

struct PropertyRatioSource
{
    Q_GADGET
    QML_FOREIGN(Ambrix::QmlPropertyRatioSource)
    QML_NAMED_ELEMENT(PropertyRatioSource)
};

// Unlike the sources, this class has the same name in C++ and in QML.
struct AuditLogUiController
{
    Q_GADGET
    QML_FOREIGN(Ambrix::AuditLogUiController)
    QML_NAMED_ELEMENT(AuditLogUiController)
};

struct FeedbackConfigUiController
{
    Q_GADGET
    QML_FOREIGN(Ambrix::FeedbackConfigUiController)
    QML_NAMED_ELEMENT(FeedbackConfigUiController)
};

// The type of AuditLogUiController's model: described here because the
// module's qmldir names no dependency that would bring it.
struct AbstractItemModel
{
    // QML_ANONYMOUS makes the type known without giving it a name, so a property can have this
    // type but QML code cannot write it as an element.
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};

} // namespace AmbrixQmlTypeInfo

#endif
