// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_WIDGETTESTSUPPORT_H
#define AMBRIX_WIDGETTESTSUPPORT_H

#include <AmbrixCore/AbstractDataSource>
#include <AmbrixCore/Provider>

#include "providerfixtures.h"
#include "testenvironment.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

namespace AmbrixTest {

// For initMain(): a home of its own, and the texts of \a locale whatever the
// machine's language; English by default. The library finds its catalogues
// in \a dataDirectory when one is given.
inline void isolateWidgetTest(const char *locale = "C.UTF-8", const char *dataDirectory = nullptr)
{
    isolateUserDirectories();
    for (const char *variable : { "LC_ALL", "LANG" })
        qputenv(variable, locale);
    qunsetenv("LANGUAGE");
    if (dataDirectory)
        qputenv("XDG_DATA_DIRS", dataDirectory);
}

// A data source whose value and level a test chooses.
class FixedSource : public Ambrix::AbstractDataSource
{
public:
    FixedSource(const QString &id, Ambrix::Provider::TelemetryMode mode, const QVariant &value = QVariant(),
                const QString &description = QString())
        : AbstractDataSource(id, mode)
        , m_value(value.isValid() ? value : QVariant(QVariantMap{ { QStringLiteral("value"), id } }))
        , m_description(description.isEmpty() ? QStringLiteral("The %1 of the test.").arg(id) : description)
    {
    }

    QString description() const override { return m_description; }
    QVariant data() override { return m_value; }

    QVariant m_value;

private:
    QString m_description;
};

// A provider of its own product with one source at each of \a modes.
inline std::unique_ptr<Ambrix::Provider> newProvider(const QList<Ambrix::Provider::TelemetryMode> &modes)
{
    static int product = 0;
    auto provider = std::make_unique<Ambrix::Provider>();
    provider->setProductIdentifier(QStringLiteral("org.example.widgets%1").arg(++product));
    int n = 0;
    for (const auto mode : modes)
        provider->addDataSource(new FixedSource(QStringLiteral("source%1").arg(++n), mode));
    return provider;
}

// Runs \a inspect on the next modal widget once its event loop runs, then
// closes it if \a inspect left it open, so a failing check cannot hang the
// test. Returns a flag that tells whether a modal widget was seen.
inline std::shared_ptr<bool> whenModal(std::function<void(QWidget *)> inspect)
{
    auto seen = std::make_shared<bool>(false);
    auto *poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, tries, inspect] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal) {
            if (++*tries > 500)
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        *seen = true;
        inspect(modal);
        if (modal && modal->isVisible()) {
            if (auto *dialog = qobject_cast<QDialog *>(modal.data()))
                dialog->reject();
            else
                modal->close();
        }
    });
    poll->start(10);
    return seen;
}

} // namespace AmbrixTest

#endif
