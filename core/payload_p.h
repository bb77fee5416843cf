// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_PAYLOAD_P_H
#define AMBRIX_PAYLOAD_P_H

#include <QtCore/QJsonValue>
#include <QtCore/QVariant>

namespace Ambrix {

// Qt 6 converts far more to QVariantList than a list (a QString becomes its
// characters), so what a value is gets decided by its actual type.
enum class ValueShape { Map, List, Other };

ValueShape valueShape(const QVariant &value);

// A map as a JSON object, a list as a JSON array; anything else gives an
// undefined QJsonValue.
QJsonValue reportedJson(const QVariant &value);

// The map or list behind a value of that shape; empty for any other value.
QVariantMap mapOf(const QVariant &value);
QVariantList listOf(const QVariant &value);

} // namespace Ambrix

#endif
