// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_STOREFIXTURES_H
#define AMBRIX_STOREFIXTURES_H

#include "storewriter_p.h"

#include <QtCore/QSettings>
#include <QtCore/QString>

namespace AmbrixTest {

// The stores as they lie on disk, once everything this process wrote has
// landed: the provider's thread never shares a QSettings with the writer.
inline QSettings productStoreOnDisk(const QString &organization, const QString &productId)
{
    Ambrix::StoreWriter::instance()->drain();
    return QSettings(organization, QStringLiteral("Ambrix.") + productId);
}

inline QSettings globalStoreOnDisk()
{
    Ambrix::StoreWriter::instance()->drain();
    return QSettings(QStringLiteral("Cadrel"), QStringLiteral("Ambrix"));
}

} // namespace AmbrixTest

#endif
