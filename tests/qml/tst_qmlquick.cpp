// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Runs the TestCase files in quick/ against the module of the build tree.

#include "testenvironment.h"

#include <QtQml/QQmlEngine>
#include <QtQuickTest/QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT

public:
    Setup() { AmbrixTest::isolateUserDirectories(); }

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral(AMBRIX_QML_IMPORT_DIR)); }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qmlquick, Setup)

#include "tst_qmlquick.moc"
