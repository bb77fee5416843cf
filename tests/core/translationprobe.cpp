// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Started by tst_translations with the locale and data directories of one
// case: reports, as JSON on standard output, which catalogues the library
// installed when the application object came up, and again after a
// LanguageChange event while the system language stayed the same, which
// file the library was loaded from, and how two of its texts read.

#include <AmbrixCore/provider.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTranslator>

#include <cstdio>

#include <dlfcn.h>

namespace {

QJsonObject state(const QCoreApplication &app)
{
    QJsonArray translators;
    const QList<QTranslator *> children = app.findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QTranslator *translator : children)
        translators.append(translator->filePath());
    // The library's language watcher is a plain QObject child of the application.
    int plainObjects = 0;
    for (const QObject *child : app.children()) {
        if (child->metaObject() == &QObject::staticMetaObject)
            ++plainObjects;
    }
    return QJsonObject{{QStringLiteral("translators"), translators},
                       {QStringLiteral("watchers"), plainObjects}};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Makes sure the library is linked in, as an application using it would be.
    Ambrix::Provider::staticMetaObject.className();

    QJsonObject report{{QStringLiteral("start"), state(app)}};
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&app, &change);
    report.insert(QStringLiteral("afterLanguageChange"), state(app));
    Dl_info info;
    if (dladdr(&Ambrix::Provider::staticMetaObject, &info) && info.dli_fname)
        report.insert(QStringLiteral("library"), QString::fromLocal8Bit(info.dli_fname));
    // Source texts that the English catalogue mends.
    report.insert(QStringLiteral("texts"), QJsonArray{
            QCoreApplication::translate("Ambrix::FeedbackConfigUiController",
                                        "Share basic system information such as the version of %1 and and the operating system"),
            QCoreApplication::translate("Ambrix::NotificationPopup",
                                        "You can help us improving %1 by sharing statistics and participate in surveys.")});
    std::fputs(QJsonDocument(report).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}
