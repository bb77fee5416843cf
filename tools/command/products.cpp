// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "command_p.h"

#include <QtCore/QSettings>

using namespace Ambrix;

namespace AmbrixCommand {

// Reads the product stores the library lists, finds the one a user names, and formats time stamps
// for text and JSON. A store that fails to read stays in the list with readable false and a
// problem text, so a caller has to test readable before it uses values. findProduct returns a
// pointer into the list it was given, so that list must outlive the result and stay unmodified.
QString Product::qualifiedName() const
{
    return store.organization + QLatin1Char('/') + store.productId;
}

QList<Product> readProducts()
{
    QList<Product> products;
    for (const SettingsStore::ProductStore &store : SettingsStore::productStores()) {
        Product product;
        product.store = store;
        const auto settings = SettingsStore::inspectProduct(store.organization, store.productId);
        product.values = SettingsStore::readProduct(*settings);
        // Asked after readProduct, so that an error met while the values were read counts too.
        switch (settings->status()) {
        case QSettings::NoError:
            product.readable = true;
            break;
        case QSettings::AccessError:
            product.problem = QStringLiteral("the file cannot be read");
            break;
        case QSettings::FormatError:
            product.problem = QStringLiteral("the file is not in the settings format");
            break;
        }
        products.append(product);
    }
    return products;
}

const Product *findProduct(const QList<Product> &products, const QString &name, Output &output, int *exitCode)
{
    QList<const Product *> matches;
    for (const Product &product : products) {
        // With stores A/viewer and B/viewer, the name "viewer" matches both and is refused below,
        // while "A/viewer" matches one.
        if (product.store.productId == name || product.qualifiedName() == name)
            matches.append(&product);
    }
    if (matches.isEmpty()) {
        output.error() << "no product " << name << ": no Ambrix application of this user has a settings store for it"
                       << " (\"ambrix status\" lists them)\n";
        *exitCode = NotFound;
        return nullptr;
    }
    if (matches.size() > 1) {
        output.error() << matches.size() << " organisations have a product " << name << "; name one of:";
        for (const Product *product : std::as_const(matches))
            output.detail() << ' ' << product->qualifiedName();
        output.detail() << '\n';
        *exitCode = Failure;
        return nullptr;
    }
    if (!matches.first()->readable) {
        output.error() << "cannot read " << matches.first()->store.fileName << ": " << matches.first()->problem << '\n';
        *exitCode = Failure;
        return nullptr;
    }
    return matches.first();
}

QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("never");
}

QJsonValue timeJson(const QDateTime &time)
{
    if (!time.isValid())
        return QJsonValue(QJsonValue::Null);
    // Qt::ISODate writes no offset for a local time. Converted to a fixed offset first, the same
    // moment reads 2025-03-03T14:05:09+01:00.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace AmbrixCommand
