// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_TRANSLATIONS_P_H
#define AMBRIX_TRANSLATIONS_P_H

#include <QtCore/QLocale>

namespace Ambrix {

// The start-up routine Qt runs for every application object.
void installTranslationCatalogues();

// Where the catalogue loader reads the system locale from. The platform reads
// it once per process, so a test puts its own reader here to stand for the
// user changing the language; nullptr goes back to QLocale::system().
using SystemLocaleReader = QLocale (*)();
void setSystemLocaleReader(SystemLocaleReader reader);

} // namespace Ambrix

#endif
