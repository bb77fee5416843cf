// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_OPENGLINFOSOURCE_P_H
#define AMBRIX_OPENGLINFOSOURCE_P_H

#include <QtCore/QString>
#include <QtCore/QVariant>

namespace Ambrix {

// Drivers' raw strings reduced to short values the server can aggregate.
namespace OpenGLInfo {

QString vendorName(const QString &glVendor);
QString rendererName(const QString &glRenderer);
// The driver's own version text that follows the OpenGL version number.
QString vendorVersion(const QString &text);

// Each adds "version", "vendorVersion" or "glslVersion" to info as the
// string allows.
void parseDesktopVersion(const QString &glVersion, QVariantMap &info);
void parseDesktopGlslVersion(const QString &glslVersion, QVariantMap &info);
void parseEsVersion(const QString &glVersion, QVariantMap &info);
void parseEsGlslVersion(const QString &glslVersion, QVariantMap &info);

} // namespace OpenGLInfo
} // namespace Ambrix

#endif
