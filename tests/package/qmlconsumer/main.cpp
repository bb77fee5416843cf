// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <QtCore/QCoreApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlListReference>

#include <cstdio>
#include <memory>

// Loads a small inline QML document that imports the module from AMBRIX_QML_IMPORT_DIR and
// declares a Provider with two sources. The exit code is 0 only if the object can be created,
// holds both sources and describes the one named "Installed".
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(AMBRIX_QML_IMPORT_DIR));
    QQmlComponent component(&engine);
    // setData() compiles the document and resolves its imports, so the import path has to be added
    // before it. The URL only serves as the document's base.
    component.setData("import QtQml\n"
                      "import org.cadrel.ambrix 1.0\n"
                      "Provider {\n"
                      "    telemetryMode: Provider.DetailedUsageStatistics\n"
                      "    QtVersionSource {}\n"
                      "    PropertySource { sourceId: \"installed\"; name: \"Installed\"; description: \"Installed.\"; data: ({ ok: true }) }\n"
                      "}\n",
                      QUrl(QStringLiteral("file:///qmlconsumer.qml")));
    const std::unique_ptr<QObject> provider(component.create());
    if (!provider) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    const qsizetype held = QQmlListReference(provider.get(), "sources").count();
    const QString sources = provider->property("describeDataSources").toString();
    std::printf("%d sources\n%s\n", int(held), qPrintable(sources));
    return held == 2 && sources.contains(QLatin1String("Installed")) ? 0 : 1;
}
