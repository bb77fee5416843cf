// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>
#include <AmbrixCore/provider.h>

#include <QtCore/QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("consumer"));
    Ambrix::Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.consumer"));
    std::printf("%s\n", qPrintable(provider.productIdentifier()));
    return provider.productIdentifier() == QStringLiteral("org.example.consumer") ? 0 : 1;
}
