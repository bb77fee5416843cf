// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlEngineExtensionPlugin>

extern void qml_register_types_org_cadrel_ambrix_controls();

namespace {

// The pages' texts are the engine's translation bindings: after a language
// change, whether the application or the library's own catalogue loading
// caused it, the engine evaluates them again, once for a burst of changes.
class Retranslator : public QObject
{
public:
    explicit Retranslator(QQmlEngine *engine)
        : QObject(engine)
        , m_engine(engine)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange && !m_pending) {
            m_pending = true;
            QMetaObject::invokeMethod(this, [this] {
                m_pending = false;
                if (m_engine)
                    m_engine->retranslate();
            }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QQmlEngine> m_engine;
    bool m_pending = false;
};

} // namespace

class org_cadrel_ambrix_controlsPlugin : public QQmlEngineExtensionPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlEngineExtensionInterface_iid)

public:
    explicit org_cadrel_ambrix_controlsPlugin(QObject *parent = nullptr)
        : QQmlEngineExtensionPlugin(parent)
    {
        volatile auto registration = &qml_register_types_org_cadrel_ambrix_controls;
        Q_UNUSED(registration)
    }

    void initializeEngine(QQmlEngine *engine, const char *) override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(new Retranslator(engine));
    }
};

#include "controlsplugin.moc"
