// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixWidgets/StyleInfoSource>

#include "testenvironment.h"
#include "widgettestsupport.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtTest/QTest>

#include <memory>

using namespace Ambrix;

// Built three times: in a widget application, a GUI application without
// widgets, and without any application object.
class tst_StyleInfoSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void description();
    void value();
    void darkThreshold_data();
    void darkThreshold();
    void sentOnlyInDetailedUsage_data();
    void sentOnlyInDetailedUsage();
};

// The mode checked here decides when the source is sent at all, which sentOnlyInDetailedUsage()
// tries out, and the id is the key under which the payload carries it.
void tst_StyleInfoSource::description()
{
    StyleInfoSource source;
    QCOMPARE(source.id(), QStringLiteral("style"));
    QCOMPARE(source.telemetryMode(), Provider::DetailedUsageStatistics);
    QCOMPARE(source.name(), QStringLiteral("Application style"));
    QCOMPARE(source.description(),
             QStringLiteral("The widget style used by the application, and information about the used color scheme."));
}

void tst_StyleInfoSource::value()
{
    StyleInfoSource source;
    const QVariant value = source.data();
    QCOMPARE(value.typeId(), QMetaType::QVariantMap);
    const QVariantMap map = value.toMap();
#ifdef AMBRIX_TEST_APPLICATION_widgets
    // QVariantMap keeps its keys sorted, so "dark" comes before "style" in whatever order the
    // source inserted them.
    QCOMPARE(map.keys(), (QStringList{ QStringLiteral("dark"), QStringLiteral("style") }));
    QCOMPARE(map.value(QStringLiteral("style")).toString(), QApplication::style()->objectName());
    QVERIFY(!map.value(QStringLiteral("style")).toString().isEmpty());
#else
    QCOMPARE(map.keys(), QStringList{ QStringLiteral("dark") });
#endif
    QCOMPARE(map.value(QStringLiteral("dark")).typeId(), QMetaType::Bool);
    // Every member it may send is declared for the privacy manifest.
    for (const QString &member : map.keys())
        QVERIFY2(source.fields().contains(member), qPrintable(member));
    // The count is two in all three builds, also where just "dark" is sent: the declared fields
    // cover what the source may send, not what this build sends.
    QCOMPARE(source.fields().size(), 2);
}

// The rows 127 and 128 sit on either side of the limit, so an off-by-one in the comparison fails
// one of them; black and white cover the ends of the range.
void tst_StyleInfoSource::darkThreshold_data()
{
    QTest::addColumn<int>("lightness");
    QTest::addColumn<bool>("dark");

    QTest::newRow("black") << 0 << true;
    QTest::newRow("127") << 127 << true;
    QTest::newRow("128") << 128 << false;
    QTest::newRow("white") << 255 << false;
}

void tst_StyleInfoSource::darkThreshold()
{
    QFETCH(int, lightness);
    QFETCH(bool, dark);

    if (!QCoreApplication::instance())
        QSKIP("a palette needs an application object");
    // The application palette is shared by the whole process, so it is kept here and put back for
    // the rows and tests that follow.
    const QPalette previous = QGuiApplication::palette();
    QPalette palette = previous;
    // The low saturation gives the middle rows unequal red, green and blue values, so they do not
    // test a plain grey alone.
    palette.setColor(QPalette::Window, QColor::fromHsl(200, 40, lightness));
    // The base colour says the opposite: only the window colour counts.
    palette.setColor(QPalette::Base, QColor::fromHsl(0, 0, dark ? 255 : 0));
    QGuiApplication::setPalette(palette);
    StyleInfoSource source;
    const bool reported = source.data().toMap().value(QStringLiteral("dark")).toBool();
    // Restored before the comparison, because QCOMPARE leaves the function when it fails and the
    // changed palette would then stay set.
    QGuiApplication::setPalette(previous);
    QCOMPARE(reported, dark);
}

void tst_StyleInfoSource::sentOnlyInDetailedUsage_data()
{
    QTest::addColumn<Provider::TelemetryMode>("mode");
    QTest::addColumn<bool>("sent");

    QTest::newRow("detailed system") << Provider::DetailedSystemInformation << false;
    QTest::newRow("detailed usage") << Provider::DetailedUsageStatistics << true;
}

void tst_StyleInfoSource::sentOnlyInDetailedUsage()
{
    QFETCH(Provider::TelemetryMode, mode);
    QFETCH(bool, sent);

    if (!QCoreApplication::instance())
        QSKIP("a provider needs an application object");
    auto provider = AmbrixTest::newProvider({ Provider::BasicSystemInformation });
    provider->addDataSource(new StyleInfoSource);
    const QJsonObject payload = QJsonDocument::fromJson(AmbrixTest::payloadOf(*provider, mode)).object();
    QCOMPARE(payload.contains(QLatin1String("style")), sent);
    // Going back through toVariantMap() compares plain variants on both sides, so the same check
    // holds whether the map has the "style" member or not.
    if (sent)
        QCOMPARE(payload.value(QLatin1String("style")).toObject().toVariantMap(), StyleInfoSource().data().toMap());
}

int main(int argc, char *argv[])
{
    // Runs ahead of the application object, so that the object is created in the isolated
    // environment.
    AmbrixTest::isolateWidgetTest();
#if defined(AMBRIX_TEST_APPLICATION_widgets)
    QApplication app(argc, argv);
#elif defined(AMBRIX_TEST_APPLICATION_gui)
    QGuiApplication app(argc, argv);
#endif
    // In the build without an application object, instance() stays null here, and the tests that
    // need one skip themselves.
    tst_StyleInfoSource test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_styleinfosource.moc"
