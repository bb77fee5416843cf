// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/OpenGLInfoSource>

#include "openglinfosource_p.h"
#include "testenvironment.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#ifndef AMBRIX_TEST_GUILESS
#include <QtGui/QGuiApplication>
#include <QtGui/QOpenGLContext>
#include <QtGui/QWindow>
#endif

using namespace Ambrix;

namespace {

// Both keys and values end up as QString inside the variants, so a whole map can be compared with
// one a parser filled in. A key given twice would keep its last value.
QVariantMap map(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    QVariantMap result;
    for (const auto &[key, value] : entries)
        result.insert(QLatin1String(key), QString::fromUtf8(value));
    return result;
}

// Compared as a whole map, so a result that carries any further key next to "type" fails as well.
const QVariantMap noOpenGL{ { QStringLiteral("type"), QStringLiteral("none") } };

} // namespace

// Two kinds of test share this class. The parsers in OpenGLInfo are fed driver strings from tables
// and need no context, so those rows run the same everywhere. The last two tests ask a real source
// for data(), and what they expect depends on AMBRIX_TEST_GUILESS, on the platform plugin and on
// the calling thread. Qt Test runs each function once for every row its _data partner adds.
class tst_OpenGLInfoSource : public QObject
{
    Q_OBJECT
public:
    // Qt Test finds this by name and calls it before the application object exists, which is why
    // it is static. Later would be too late for paths that Qt works out at start-up.
    static void initMain() { AmbrixTest::isolateUserDirectories(); }

private Q_SLOTS:
    void identity();
    void vendor_data();
    void vendor();
    void renderer_data();
    void renderer();
    void desktopVersion_data();
    void desktopVersion();
    void esVersion_data();
    void esVersion();
    void desktopGlsl_data();
    void desktopGlsl();
    void esGlsl_data();
    void esGlsl();
    void sourceOnThisPlatform();
    void outsideTheGuiThread();
};

void tst_OpenGLInfoSource::identity()
{
    // Nothing here calls data(), so these values can be checked without a window system.
    OpenGLInfoSource source;
    QCOMPARE(source.id(), QStringLiteral("opengl"));
    QCOMPARE(source.telemetryMode(), Provider::DetailedSystemInformation);
    QCOMPARE(source.name(), QStringLiteral("OpenGL information"));
    QCOMPARE(source.description(),
             QStringLiteral("Information about type, version and vendor of the OpenGL stack."));
}

// Only "Intel" followed by a space is cut down to the bare name. "IntelCorp" lacks the space and
// "intel inc" differs in case, so both come back unchanged.
void tst_OpenGLInfoSource::vendor_data()
{
    QTest::addColumn<QString>("glVendor");
    QTest::addColumn<QString>("expected");
    QTest::newRow("intel") << "Intel Open Source Technology Center" << "Intel";
    QTest::newRow("nvidia") << "NVIDIA Corporation" << "NVIDIA Corporation";
    QTest::newRow("intel without space") << "IntelCorp" << "IntelCorp";
    QTest::newRow("lower-case intel") << "intel inc" << "intel inc";
    QTest::newRow("empty") << "" << "";
}

void tst_OpenGLInfoSource::vendor()
{
    QFETCH(QString, glVendor);
    QFETCH(QString, expected);
    QCOMPARE(OpenGLInfo::vendorName(glVendor), expected);
}

// The rows fix how the clean-up steps combine. "Mesa DRI Intel(R) HD Graphics 620 (Kaby Lake GT2)"
// loses the trade mark, the leading "Mesa DRI " and "Intel ", and the trailing parenthesis, which
// leaves "HD Graphics 620". The prefix match has to cope with "Intel(R) " as well as "Intel ", and
// "AMD " is not among the prefixes removed.
void tst_OpenGLInfoSource::renderer_data()
{
    QTest::addColumn<QString>("glRenderer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mesa dri intel") << "Mesa DRI Intel(R) HD Graphics 620 (Kaby Lake GT2)"
                                    << "HD Graphics 620";
    QTest::newRow("mesa intel") << "Mesa Intel(R) UHD Graphics 630 (CFL GT2)" << "UHD Graphics 630";
    QTest::newRow("nvidia") << "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2"
                            << "GeForce GTX 1060 6GB/PCIe/SSE2";
    QTest::newRow("apple engine") << "AMD Radeon Pro 560 OpenGL Engine" << "AMD Radeon Pro 560";
    QTest::newRow("llvmpipe") << "llvmpipe (LLVM 12.0.0, 256 bits)" << "llvmpipe";
    QTest::newRow("trade marks in any case") << "Intel(tm) Iris(TM) Graphics 6100"
                                             << "Iris Graphics 6100";
    // The mark must go on its own here: cutting at the first parenthesis would lose the 640, and
    // removing just the mark would leave two spaces in a row.
    QTest::newRow("spaced trade mark") << "Adreno (TM) 640" << "Adreno 640";
    // Cutting the parenthesis would leave nothing, so the text is kept as it is.
    QTest::newRow("all parenthesis") << "(custom)" << "(custom)";
    QTest::newRow("registered in lower case") << "Foo(r) Bar" << "Foo Bar";
    QTest::newRow("prefixes only at the start") << "Generic Mesa Intel GPU" << "Generic Mesa Intel GPU";
    // Runs of spaces and tabs shrink to one space, and both ends are trimmed.
    QTest::newRow("white space") << "  Some   GPU\t 2 " << "Some GPU 2";
    QTest::newRow("empty") << "" << "";
}

void tst_OpenGLInfoSource::renderer()
{
    QFETCH(QString, glRenderer);
    QFETCH(QString, expected);
    QCOMPARE(OpenGLInfo::rendererName(glRenderer), expected);
}

void tst_OpenGLInfoSource::desktopVersion_data()
{
    QTest::addColumn<QString>("glVersion");
    QTest::addColumn<QVariantMap>("expected");
    QTest::newRow("nvidia") << "4.6.0 NVIDIA 390.77"
                            << map({ { "version", "4.6.0" }, { "vendorVersion", "NVIDIA 390.77" } });
    QTest::newRow("mesa profile") << "4.5 (Compatibility Profile) Mesa 20.0.8"
                                  << map({ { "version", "4.5" }, { "vendorVersion", "Mesa 20.0.8" } });
    QTest::newRow("intel build") << "2.1 - Build 10.18.10.4358"
                                 << map({ { "version", "2.1" },
                                          { "vendorVersion", "Build 10.18.10.4358" } });
    QTest::newRow("apple") << "4.1 (ATI-3.10.19)"
                           << map({ { "version", "4.1" }, { "vendorVersion", "ATI-3.10.19" } });
    QTest::newRow("number only") << "4.6" << map({ { "version", "4.6" } });
    // Empty input adds no key at all, not even "version"; the ES parser answers the same input
    // differently.
    QTest::newRow("empty") << "" << QVariantMap();
    QTest::newRow("trailing space") << "3.3 " << map({ { "version", "3.3" } });
    // A space in first place does not end the number, so the whole text, space included, becomes
    // the version.
    QTest::newRow("leading space") << " 3.3" << map({ { "version", " 3.3" } });
}

void tst_OpenGLInfoSource::desktopVersion()
{
    QFETCH(QString, glVersion);
    QFETCH(QVariantMap, expected);
    // The parsers add to a map the caller owns. Starting from an empty one makes the comparison
    // prove which keys are left out, too.
    QVariantMap info;
    OpenGLInfo::parseDesktopVersion(glVersion, info);
    QCOMPARE(info, expected);
}

// A string must begin with exactly "OpenGL ES " to be taken apart. If it does not, the version is
// "unknown" and the entire text goes to "vendorVersion" untouched, so no driver string is lost:
// "(Build 42)" keeps its brackets there but loses them after a recognised prefix.
void tst_OpenGLInfoSource::esVersion_data()
{
    QTest::addColumn<QString>("glVersion");
    QTest::addColumn<QVariantMap>("expected");
    QTest::newRow("mesa") << "OpenGL ES 3.2 Mesa 20.0.8"
                          << map({ { "version", "3.2" }, { "vendorVersion", "Mesa 20.0.8" } });
    QTest::newRow("number only") << "OpenGL ES 2.0" << map({ { "version", "2.0" } });
    QTest::newRow("trailing space") << "OpenGL ES 3.0 " << map({ { "version", "3.0" } });
    QTest::newRow("no prefix") << "2.0 build 7"
                               << map({ { "version", "unknown" }, { "vendorVersion", "2.0 build 7" } });
    // Here "vendorVersion" is present and empty, whereas a recognised prefix with nothing after
    // the number leaves the key out.
    QTest::newRow("empty") << "" << map({ { "version", "unknown" }, { "vendorVersion", "" } });
    QTest::newRow("driver text cleaned") << "OpenGL ES 3.1 (Build 42)"
                                         << map({ { "version", "3.1" }, { "vendorVersion", "Build 42" } });
    QTest::newRow("no prefix not cleaned") << "(Build 42)"
                                           << map({ { "version", "unknown" },
                                                    { "vendorVersion", "(Build 42)" } });
    QTest::newRow("prefix is case-sensitive") << "OpenGL es 2.0"
                                              << map({ { "version", "unknown" },
                                                       { "vendorVersion", "OpenGL es 2.0" } });
}

void tst_OpenGLInfoSource::esVersion()
{
    QFETCH(QString, glVersion);
    QFETCH(QVariantMap, expected);
    QVariantMap info;
    OpenGLInfo::parseEsVersion(glVersion, info);
    QCOMPARE(info, expected);
}

// The text is cut at the first space that is not in first place, so "4.60 NVIDIA" gives "4.60"
// while " 1.30" is kept whole.
void tst_OpenGLInfoSource::desktopGlsl_data()
{
    QTest::addColumn<QString>("glslVersion");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nvidia") << "4.60 NVIDIA" << "4.60";
    QTest::newRow("number only") << "1.30" << "1.30";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("leading space") << " 1.30" << " 1.30";
}

void tst_OpenGLInfoSource::desktopGlsl()
{
    QFETCH(QString, glslVersion);
    QFETCH(QString, expected);
    QVariantMap info;
    OpenGLInfo::parseDesktopGlslVersion(glslVersion, info);
    // The key is expected even for empty input, unlike "version" from the desktop parser.
    QCOMPARE(info, QVariantMap({ { QStringLiteral("glslVersion"), expected } }));
}

// Cutting at the next space happens only behind the "OpenGL ES GLSL ES " prefix. The same words
// give "1.00" with the prefix and "1.00 build 1.2" without it.
void tst_OpenGLInfoSource::esGlsl_data()
{
    QTest::addColumn<QString>("glslVersion");
    QTest::addColumn<QString>("expected");
    QTest::newRow("prefixed") << "OpenGL ES GLSL ES 3.20" << "3.20";
    QTest::newRow("prefixed with build") << "OpenGL ES GLSL ES 1.00 build 1.2" << "1.00";
    QTest::newRow("no prefix") << "1.00" << "1.00";
    QTest::newRow("no prefix, more words") << "1.00 build 1.2" << "1.00 build 1.2";
    QTest::newRow("empty") << "" << "";
}

void tst_OpenGLInfoSource::esGlsl()
{
    QFETCH(QString, glslVersion);
    QFETCH(QString, expected);
    QVariantMap info;
    OpenGLInfo::parseEsGlslVersion(glslVersion, info);
    QCOMPARE(info, QVariantMap({ { QStringLiteral("glslVersion"), expected } }));
}

void tst_OpenGLInfoSource::sourceOnThisPlatform()
{
    OpenGLInfoSource source;
#ifdef AMBRIX_TEST_GUILESS
    // No QGuiApplication: no platform to make a context with, and no crash.
    QTest::ignoreMessage(QtWarningMsg, "OpenGL information needs the GUI thread of a QGuiApplication");
    // The expected warning is registered first, because Qt Test fails the function if an announced
    // message never arrives.
    const QVariant value = source.data();
    QCOMPARE(value.metaType(), QMetaType::fromType<QVariantMap>());
    QCOMPARE(value.toMap(), noOpenGL);
#else
    const QString platform = QGuiApplication::platformName();
    // The run on a real X server says so, so that it cannot pass on another platform.
    const QString expectedPlatform = qEnvironmentVariable("AMBRIX_TEST_EXPECT_PLATFORM");
    // With the variable unset the check is skipped and the platform found decides which
    // expectations apply below.
    if (!expectedPlatform.isEmpty())
        QCOMPARE(platform, expectedPlatform);
    const QVariant value = source.data();
    QCOMPARE(value.metaType(), QMetaType::fromType<QVariantMap>());
    const QVariantMap info = value.toMap();

    if (platform == QLatin1String("offscreen")) {
        // Run without GLX for the offscreen plugin: no usable OpenGL at all.
        QCOMPARE(info, noOpenGL);
        return;
    }
    // An unlisted platform fails outright, so that a new one needs its own expectation instead of
    // passing unchecked.
    if (platform != QLatin1String("xcb"))
        QFAIL(qPrintable(QStringLiteral("no expectation for the platform ") + platform));

    // Xvfb with Mesa's software renderer.
    for (auto it = info.cbegin(); it != info.cend(); ++it)
        QCOMPARE(it.value().metaType(), QMetaType::fromType<QString>());
    // The comparison with fields() is between lists, so the order matters there. The map itself
    // may hold fewer keys, for example no "profile", but none outside this list.
    const QStringList knownKeys{ QStringLiteral("type"), QStringLiteral("vendor"),
                                 QStringLiteral("renderer"), QStringLiteral("version"),
                                 QStringLiteral("vendorVersion"), QStringLiteral("glslVersion"),
                                 QStringLiteral("profile") };
    // What the privacy manifest lists is what the value can hold.
    QCOMPARE(source.fields(), knownKeys);
    for (const QString &key : info.keys())
        QVERIFY2(knownKeys.contains(key), qPrintable(key));

    QCOMPARE(info.value(QStringLiteral("type")).toString(), QStringLiteral("GL"));
    QVERIFY(!info.value(QStringLiteral("vendor")).toString().isEmpty());
    const QString renderer = info.value(QStringLiteral("renderer")).toString();
    QVERIFY2(renderer == QLatin1String("llvmpipe") || renderer == QLatin1String("softpipe"),
             qPrintable(renderer));
    // Two or three numeric parts fit, such as "4.5" or "4.6.0". Driver text left behind in the
    // version or the GLSL version would break the match.
    const QRegularExpression versionNumber(QStringLiteral("^\\d+\\.\\d+(\\.\\d+)?$"));
    QVERIFY2(versionNumber.match(info.value(QStringLiteral("version")).toString()).hasMatch(),
             qPrintable(info.value(QStringLiteral("version")).toString()));
    QVERIFY2(versionNumber.match(info.value(QStringLiteral("glslVersion")).toString()).hasMatch(),
             qPrintable(info.value(QStringLiteral("glslVersion")).toString()));
    // Mesa names itself after the version, e.g. "4.5 (Compatibility Profile) Mesa 22.3.6".
    const QString vendorVersion = info.value(QStringLiteral("vendorVersion")).toString();
    QVERIFY2(vendorVersion.startsWith(QLatin1String("Mesa ")), qPrintable(vendorVersion));

    // The profile key follows what Qt says about a context made the same way.
    QOpenGLContext reference;
    // The reference context is created but not made current, so the check for a null current
    // context at the end still speaks for the source alone.
    QVERIFY(reference.create());
    switch (reference.format().profile()) {
    case QSurfaceFormat::CompatibilityProfile:
        QCOMPARE(info.value(QStringLiteral("profile")), QVariant(QStringLiteral("compat")));
        break;
    case QSurfaceFormat::CoreProfile:
        QCOMPARE(info.value(QStringLiteral("profile")), QVariant(QStringLiteral("core")));
        break;
    case QSurfaceFormat::NoProfile:
        QVERIFY(!info.contains(QStringLiteral("profile")));
        break;
    }
    // The source's context is not left current.
    QCOMPARE(QOpenGLContext::currentContext(), nullptr);
#endif
}

void tst_OpenGLInfoSource::outsideTheGuiThread()
{
    // A window cannot be made on another thread: refused, not crashed.
    QVariant value;
    QTest::ignoreMessage(QtWarningMsg, "OpenGL information needs the GUI thread of a QGuiApplication");
    // The lambda writes to a local of this function, so the result is read only after wait() has
    // reported the thread as finished.
    std::unique_ptr<QThread> thread(QThread::create([&value] { value = OpenGLInfoSource().data(); }));
    thread->start();
    QVERIFY(thread->wait(10000));
    QCOMPARE(value.toMap(), noOpenGL);
}

#ifdef AMBRIX_TEST_GUILESS
// This variant creates a QCoreApplication, which is what sends data() down the path without a GUI.
// QTEST_MAIN brings up a GUI application and with it a platform plugin.
QTEST_GUILESS_MAIN(tst_OpenGLInfoSource)
#else
QTEST_MAIN(tst_OpenGLInfoSource)
#endif
#include "tst_openglinfosource.moc"
