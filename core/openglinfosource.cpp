// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "openglinfosource.h"
#include "openglinfosource_p.h"

#include "logging_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtGui/QWindow>

namespace Ambrix {
namespace OpenGLInfo {

static const auto versionKey = QStringLiteral("version");
static const auto vendorVersionKey = QStringLiteral("vendorVersion");
static const auto glslVersionKey = QStringLiteral("glslVersion");
static const auto typeKey = QStringLiteral("type");
static const auto vendorKey = QStringLiteral("vendor");
static const auto rendererKey = QStringLiteral("renderer");
static const auto profileKey = QStringLiteral("profile");

QString vendorName(const QString &glVendor)
{
    if (glVendor.startsWith(QLatin1String("Intel ")))
        return QStringLiteral("Intel");
    return glVendor;
}

QString rendererName(const QString &glRenderer)
{
    QString renderer = glRenderer;
    renderer.remove(QLatin1String("(R)"), Qt::CaseInsensitive);
    renderer.remove(QLatin1String("(TM)"), Qt::CaseInsensitive);

    // Several of these can apply: "Mesa DRI Intel(R) ..." loses two.
    for (const QLatin1String prefix : { QLatin1String("Mesa DRI "), QLatin1String("Mesa "),
                                        QLatin1String("Intel "), QLatin1String("NVIDIA ") }) {
        if (renderer.startsWith(prefix))
            renderer.remove(0, prefix.size());
    }

    // A trailing parenthesis names the chip generation or the LLVM build, which
    // would split one renderer into many; a text that is all parenthesis stays.
    if (renderer.endsWith(QLatin1Char(')'))) {
        const qsizetype open = renderer.indexOf(QLatin1String(" ("));
        if (open > 0)
            renderer.truncate(open);
    }

    const QLatin1String engine(" OpenGL Engine");
    if (renderer.endsWith(engine))
        renderer.chop(engine.size());

    return renderer.simplified();
}

QString vendorVersion(const QString &text)
{
    if (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        return text.mid(1, text.size() - 2);
    if (text.startsWith(QLatin1String("- ")))
        return text.mid(2);
    if (text.startsWith(QLatin1Char('('))) {
        const qsizetype close = text.indexOf(QLatin1String(") "));
        if (close >= 1)
            return text.mid(close + 2);
    }
    return text;
}

// "<version> <driver text>", where the driver text is optional.
static void splitVersion(const QString &text, QString *version, QVariantMap &info)
{
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space <= 0) {
        *version = text;
        return;
    }
    const QString rest = text.mid(space + 1);
    if (!rest.isEmpty())
        info.insert(vendorVersionKey, vendorVersion(rest));
    *version = text.left(space);
}

void parseDesktopVersion(const QString &glVersion, QVariantMap &info)
{
    QString version;
    splitVersion(glVersion, &version, info);
    if (!version.isEmpty())
        info.insert(versionKey, version);
}

void parseDesktopGlslVersion(const QString &glslVersion, QVariantMap &info)
{
    const qsizetype space = glslVersion.indexOf(QLatin1Char(' '));
    info.insert(glslVersionKey, space <= 0 ? glslVersion : glslVersion.left(space));
}

void parseEsVersion(const QString &glVersion, QVariantMap &info)
{
    const QLatin1String prefix("OpenGL ES ");
    if (!glVersion.startsWith(prefix)) {
        info.insert(versionKey, QStringLiteral("unknown"));
        info.insert(vendorVersionKey, glVersion);
        return;
    }
    QString version;
    splitVersion(glVersion.mid(prefix.size()), &version, info);
    info.insert(versionKey, version);
}

void parseEsGlslVersion(const QString &glslVersion, QVariantMap &info)
{
    const QLatin1String prefix("OpenGL ES GLSL ES ");
    if (glslVersion.startsWith(prefix))
        parseDesktopGlslVersion(glslVersion.mid(prefix.size()), info);
    else
        info.insert(glslVersionKey, glslVersion);
}

} // namespace OpenGLInfo

static QString glString(QOpenGLFunctions *functions, GLenum name)
{
    const GLubyte *text = functions->glGetString(name);
    return text ? QString::fromLocal8Bit(reinterpret_cast<const char *>(text)) : QString();
}

using namespace OpenGLInfo;

/*!
    \class Ambrix::OpenGLInfoSource
    \brief Reports the type, version and vendor of the OpenGL stack.

    The source's id is "opengl" and it is reported from
    Provider::DetailedSystemInformation on. Its value is an object with the member "type": "GL" or "GLES" for a
    working stack, "none" when no context can be created. A working stack
    adds "vendor", "renderer" (shortened: trademarks, common prefixes and a
    trailing parenthesis removed), "version", "vendorVersion" when the
    driver gives one, "glslVersion" and, for a context with a profile,
    "profile" ("core" or "compat").
*/

/*!
    Creates the source. Hand it to Provider::addDataSource(), which owns it.
*/
OpenGLInfoSource::OpenGLInfoSource()
    : AbstractDataSource(QStringLiteral("opengl"), Provider::DetailedSystemInformation)
{
    setFields({ typeKey, vendorKey, rendererKey, versionKey, vendorVersionKey, glslVersionKey, profileKey });
}

QString OpenGLInfoSource::name() const
{
    return QCoreApplication::translate("Ambrix::OpenGLInfoSource", "OpenGL information");
}

QString OpenGLInfoSource::description() const
{
    return QCoreApplication::translate("Ambrix::OpenGLInfoSource",
                                       "Information about type, version and vendor of the OpenGL stack.");
}

/*!
    Creates an OpenGL context on a hidden window for the duration of the call
    and reports the stack it got; {"type": "none"} when there is none. Runs on
    the GUI thread of a QGuiApplication only: anywhere else Qt has no
    platform to create the window with, and the source reports "none". The
    context is no longer current afterwards.
*/
QVariant OpenGLInfoSource::data()
{
    const QVariantMap none{ { typeKey, QStringLiteral("none") } };

    const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        qCWarning(lcAmbrix) << "OpenGL information needs the GUI thread of a QGuiApplication";
        return none;
    }

    QOpenGLContext context;
    if (!context.create())
        return none;

    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.create();
    if (!context.makeCurrent(&window)) {
        qCWarning(lcAmbrix) << "Could not make OpenGL context current";
        return none;
    }

    QOpenGLFunctions *functions = context.functions();
    QVariantMap info;
    info.insert(vendorKey, OpenGLInfo::vendorName(glString(functions, GL_VENDOR)));
    info.insert(rendererKey,
                OpenGLInfo::rendererName(glString(functions, GL_RENDERER)));

    switch (QOpenGLContext::openGLModuleType()) {
    case QOpenGLContext::LibGL:
        info.insert(typeKey, QStringLiteral("GL"));
        OpenGLInfo::parseDesktopVersion(glString(functions, GL_VERSION), info);
        OpenGLInfo::parseDesktopGlslVersion(glString(functions, GL_SHADING_LANGUAGE_VERSION), info);
        break;
    case QOpenGLContext::LibGLES:
        info.insert(typeKey, QStringLiteral("GLES"));
        OpenGLInfo::parseEsVersion(glString(functions, GL_VERSION), info);
        OpenGLInfo::parseEsGlslVersion(glString(functions, GL_SHADING_LANGUAGE_VERSION), info);
        break;
    }

    switch (context.format().profile()) {
    case QSurfaceFormat::CompatibilityProfile:
        info.insert(profileKey, QStringLiteral("compat"));
        break;
    case QSurfaceFormat::CoreProfile:
        info.insert(profileKey, QStringLiteral("core"));
        break;
    case QSurfaceFormat::NoProfile:
        break;
    }

    // Release before the window goes, so no context stays current on a dead surface.
    context.doneCurrent();
    return info;
}

} // namespace Ambrix
