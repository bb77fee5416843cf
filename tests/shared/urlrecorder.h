// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_URLRECORDER_H
#define AMBRIX_URLRECORDER_H

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUrl>

namespace AmbrixTest {

// Stands in for the web browser: records the addresses it was asked to open.
// Install it with QDesktopServices::setUrlHandler(scheme, &recorder, "open").
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace AmbrixTest

#endif
