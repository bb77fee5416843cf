// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "compilerinfosource.h"

#include <QtCore/QCoreApplication>

using namespace Ambrix;

// The members of the value, declared as the source's fields.
static const auto typeField = QStringLiteral("type");
static const auto versionField = QStringLiteral("version");

#define AMBRIX_STRINGIFY_IMPL(x) #x
#define AMBRIX_STRINGIFY(x) AMBRIX_STRINGIFY_IMPL(x)
#define AMBRIX_VERSION_TEXT(major, minor) AMBRIX_STRINGIFY(major) "." AMBRIX_STRINGIFY(minor)

/*!
    \class Ambrix::CompilerInfoSource
    \brief Reports the compiler that built the library.

    The source's id is "compiler" and it is reported from
    Provider::BasicSystemInformation on. Its value is an object with the members "type" ("GCC", "Clang", "MSVC"
    or "unknown") and "version" (major and minor, such as "12.2"), for
    example `{"type": "GCC", "version": "12.2"}`.
*/

/*!
    Creates the source. Hand it to Provider::addDataSource(), which owns it.
*/
CompilerInfoSource::CompilerInfoSource()
    : AbstractDataSource(QStringLiteral("compiler"), Provider::BasicSystemInformation)
{
    setFields({ typeField, versionField });
}

QString CompilerInfoSource::name() const
{
    return QCoreApplication::translate("Ambrix::CompilerInfoSource", "Compiler information");
}

QString CompilerInfoSource::description() const
{
    return QCoreApplication::translate("Ambrix::CompilerInfoSource",
                                       "The compiler used to build this application.");
}

/*!
    The compiler that built this library, fixed at build time. Clang also
    claims to be GCC 4.2, so its own macros are checked after the GNU ones and
    win.
*/
QVariant CompilerInfoSource::data()
{
    QVariantMap map;
#if defined(__GNUC__) && defined(__GNUC_MINOR__)
    map.insert(typeField, QStringLiteral("GCC"));
    map.insert(versionField,
               QLatin1String(AMBRIX_VERSION_TEXT(__GNUC__, __GNUC_MINOR__)));
#endif
#if defined(__clang__) && defined(__clang_major__) && defined(__clang_minor__)
    map.insert(typeField, QStringLiteral("Clang"));
    map.insert(versionField,
               QLatin1String(AMBRIX_VERSION_TEXT(__clang_major__, __clang_minor__)));
#endif
#if defined(_MSC_VER) && !defined(__clang__)
    map.insert(typeField, QStringLiteral("MSVC"));
    map.insert(versionField,
               QString::number(_MSC_VER / 100) + QLatin1Char('.') + QString::number(_MSC_VER % 100));
#endif
    if (map.isEmpty())
        map.insert(typeField, QStringLiteral("unknown"));
    return map;
}
