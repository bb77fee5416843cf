// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_CATALOGUETESTENVIRONMENT_H
#define AMBRIX_CATALOGUETESTENVIRONMENT_H

#include "testenvironment.h"

#include <QtCore/QtGlobal>

namespace AmbrixTest {

// For initMain(): a home of its own, the texts of \a locale whatever the
// machine's language, and the library's catalogues from \a dataDirectory
// (the build tree's share directory).
inline void isolateWithCatalogues(const char *dataDirectory, const char *locale = "C.UTF-8")
{
    isolateUserDirectories();
    qputenv("LC_ALL", locale);
    qputenv("LANG", locale);
    qunsetenv("LANGUAGE");
    qputenv("XDG_DATA_DIRS", dataDirectory);
}

} // namespace AmbrixTest

#endif
