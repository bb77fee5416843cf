// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_HTTPDATE_P_H
#define AMBRIX_HTTPDATE_P_H

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>

namespace Ambrix {

// A date in one of the three forms HTTP allows, as UTC: "Sun, 06 Nov 1994
// 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37
// 1994". Invalid for anything else.
QDateTime parseHttpDate(const QByteArray &text);

} // namespace Ambrix

#endif
