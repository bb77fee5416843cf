// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixCore/Provider>
#include <AmbrixWidgets/FeedbackConfigDialog>
#include <AmbrixWidgets/FeedbackConfigWidget>
#include <AmbrixWidgets/NotificationPopup>
#include <AmbrixWidgets/StyleInfoSource>
#include <AmbrixWidgets/feedbackconfigdialog.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

#include <cstdio>

// Creates the widget classes against one provider without showing them or entering the event loop.
// The exit code tells whether the dialog contains a FeedbackConfigWidget.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("widgetsconsumer"));
    Ambrix::Provider provider;
    provider.setProductIdentifier(QStringLiteral("org.example.widgetsconsumer"));
    provider.addDataSource(new Ambrix::StyleInfoSource);

    // Declared after the provider, so the window with its popup and the dialog are destroyed while
    // the provider still exists.
    QMainWindow window;
    auto *popup = new Ambrix::NotificationPopup(&window);
    popup->setFeedbackProvider(&provider);
    Ambrix::FeedbackConfigDialog dialog(&window);
    dialog.setFeedbackProvider(&provider);
    const bool found = dialog.findChild<Ambrix::FeedbackConfigWidget *>() != nullptr;
    // The result is used without a null check, so this line relies on the StyleInfoSource added
    // above being found under the id "style".
    std::printf("%s\n", qPrintable(provider.dataSource(QStringLiteral("style"))->name()));
    return found ? 0 : 1;
}
