// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_MESSAGELOG_H
#define AMBRIX_MESSAGELOG_H

#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

namespace AmbrixTest {

// Records what the library logs while it lives, debug messages included, and
// passes every message on, so QTest::ignoreMessage keeps working.
class MessageLog
{
public:
    MessageLog()
    {
        s_current = this;
        QLoggingCategory::setFilterRules(QStringLiteral("org.cadrel.Ambrix.debug=true"));
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_current = nullptr;
    }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    QStringList messages(QtMsgType type) const
    {
        QStringList result;
        for (const auto &entry : m_entries) {
            if (entry.first == type)
                result.append(entry.second);
        }
        return result;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        MessageLog *log = s_current;
        if (!log)
            return;
        if (context.category && qstrcmp(context.category, "org.cadrel.Ambrix") == 0)
            log->m_entries.append({ type, message });
        // Debug output of the library is recorded, not printed.
        if (log->m_previous && type != QtDebugMsg)
            log->m_previous(type, context, message);
    }

    static inline MessageLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QList<QPair<QtMsgType, QString>> m_entries;
};

} // namespace AmbrixTest

#endif
