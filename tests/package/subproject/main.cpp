// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/Provider>
#include <AmbrixWidgets/FeedbackConfigWidget>

#include <QtWidgets/QApplication>

#include <cstdio>

// Creates a provider and a configuration widget connected to it, without showing a window or
// entering the event loop, and succeeds if the product identifier reads back as it was set.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Ambrix::Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.parent"));
    Ambrix::FeedbackConfigWidget widget;
    widget.setFeedbackProvider(&provider);
    std::printf("%s\n", qPrintable(provider.productIdentifier()));
    return provider.productIdentifier() == QLatin1String("org.example.parent") ? 0 : 1;
}
