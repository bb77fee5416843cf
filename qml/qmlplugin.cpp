// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "qmldatasourcewrappers_p.h"
#include "qmlpropertyratiosource_p.h"
#include "qmlpropertysource_p.h"
#include "qmlproviderextension_p.h"

#include <AmbrixCore/auditloguicontroller.h>
#include <AmbrixCore/feedbackconfiguicontroller.h>
#include <AmbrixCore/provider.h>
#include <AmbrixCore/surveyinfo.h>

#include <QtQml/QQmlExtensionPlugin>
#include <QtQml/qqml.h>

namespace Ambrix {

// Makes the library's types available to QML when the engine loads the plugin and calls
// registerTypes() with the module's URI. Data sources are registered through their QML wrappers,
// the provider through an extension object, and the two controllers directly.
class QmlPlugin : public QQmlExtensionPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QQmlExtensionInterface")

public:
    void registerTypes(const char *uri) override;
};

void QmlPlugin::registerTypes(const char *uri)
{
    // The extension adds its properties to Provider elements. It is created as a child of the
    // provider, which is how it finds the provider again.
    qmlRegisterExtendedType<Provider, QmlProviderExtension>(uri, 1, 0, "Provider");
    // QML can name this type, for instance for list elements, but trying to create one fails with
    // this text.
    qmlRegisterUncreatableType<QmlAbstractDataSource>(uri, 1, 0, "AbstractDataSource",
                                                      QStringLiteral("abstract base class"));
    // The wrappers take the names of the core classes: QML writes ApplicationVersionSource and
    // gets a QmlApplicationVersionSource.
    qmlRegisterType<QmlApplicationVersionSource>(uri, 1, 0, "ApplicationVersionSource");
    qmlRegisterType<QmlCompilerInfoSource>(uri, 1, 0, "CompilerInfoSource");
    qmlRegisterType<QmlCpuInfoSource>(uri, 1, 0, "CpuInfoSource");
    qmlRegisterType<QmlLocaleInfoSource>(uri, 1, 0, "LocaleInfoSource");
    qmlRegisterType<QmlOpenGLInfoSource>(uri, 1, 0, "OpenGLInfoSource");
    qmlRegisterType<QmlPlatformInfoSource>(uri, 1, 0, "PlatformInfoSource");
    qmlRegisterType<QmlQPAInfoSource>(uri, 1, 0, "QPAInfoSource");
    qmlRegisterType<QmlQtVersionSource>(uri, 1, 0, "QtVersionSource");
    qmlRegisterType<QmlScreenInfoSource>(uri, 1, 0, "ScreenInfoSource");
    qmlRegisterType<QmlStartCountSource>(uri, 1, 0, "StartCountSource");
    qmlRegisterType<QmlUsageTimeSource>(uri, 1, 0, "UsageTimeSource");
    qmlRegisterType<QmlPropertySource>(uri, 1, 0, "PropertySource");
    qmlRegisterType<QmlPropertyRatioSource>(uri, 1, 0, "PropertyRatioSource");
    qmlRegisterType<AuditLogUiController>(uri, 1, 0, "AuditLogUiController");
    qmlRegisterType<FeedbackConfigUiController>(uri, 1, 0, "FeedbackConfigUiController");

    // A value type, not an element: this only makes it known to the meta-type system.
    qRegisterMetaType<SurveyInfo>();
}

} // namespace Ambrix

#include "qmlplugin.moc"
