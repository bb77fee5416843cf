// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// A QML application that does not link the library: the engine loads it with
// the module, on its own loader thread. Prints the "text" property of the
// document given as the first argument, as bound when it was created.

#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QQmlApplicationEngine engine;
    engine.addImportPath(QString::fromLocal8Bit(argv[2]));
    engine.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    if (engine.rootObjects().isEmpty())
        return 1;
    std::printf("%s\n", qPrintable(engine.rootObjects().constFirst()->property("text").toString()));
    return 0;
}
