// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Cost of the property ratio source's recording step for one change
// notification, against the least such a step must do: read the property,
// turn the value into text and add to a per-text account.

#include <AmbrixCore/PropertyRatioSource>

#include "benchmarkharness.h"
#include "propertyratiosource_p.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QMetaProperty>
#include <QtCore/QObject>

namespace {

class View : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
public:
    QString mode() const { return m_mode; }
    void setMode(const QString &mode)
    {
        if (m_mode == mode)
            return;
        m_mode = mode;
        Q_EMIT modeChanged();
    }
Q_SIGNALS:
    void modeChanged();

private:
    QString m_mode = QStringLiteral("list");
};

class Probe : public Ambrix::PropertyRatioSource
{
public:
    using PropertyRatioSource::PropertyRatioSource;
    Ambrix::PropertyRatioSourcePrivate *priv()
    {
        return static_cast<Ambrix::PropertyRatioSourcePrivate *>(d_ptr);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    View view;
    Probe source(&view, "mode", QStringLiteral("viewMode"));
    QCoreApplication::sendPostedEvents(); // the source's first read
    Ambrix::SignalMonitor *monitor = source.priv()->monitor.get();

    const QMetaProperty property =
        view.metaObject()->property(view.metaObject()->indexOfProperty("mode"));
    QHash<QString, int> accounts;

    const AmbrixTest::Comparison result = AmbrixTest::compare(
        25, 100000, [monitor] { monitor->propertyChanged(); },
        [&] { accounts[property.read(&view).toString()] += 1; });
    AmbrixTest::report("property ratio recording step per change", result, 1.5);
    // Keeps the floor's work observable.
    return accounts.value(QStringLiteral("list")) > 0 ? 0 : 1;
}

#include "bench_propertyratio.moc"
