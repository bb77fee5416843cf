// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_TRANSLATIONS_P_H
#define AMBRIX_TRANSLATIONS_P_H

#include <QtCore/QLocale>

#include <functional>

QT_BEGIN_NAMESPACE
class QObject;
QT_END_NAMESPACE

namespace Ambrix {

// The start-up routine Qt runs for every application object.
void installTranslationCatalogues();
// Called on the application's thread by objects that hand out texts, before
// they hand out any: finishes a start-up routine that ran on another thread.
void ensureTranslationCatalogues();

// Where the catalogue loader reads the system locale from. The platform reads
// it once per process, so a test puts its own reader here to stand for the
// user changing the language; nullptr goes back to QLocale::system().
using SystemLocaleReader = QLocale (*)();
void setSystemLocaleReader(SystemLocaleReader reader);

// Calls \a changed on the application's thread after every LanguageChange the
// application object receives, for as long as \a receiver lives. Texts handed
// out earlier are stale then. Nothing happens without an application object.
void followLanguageChanges(QObject *receiver, std::function<void()> changed);

} // namespace Ambrix

#endif
