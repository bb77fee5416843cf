// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_MESSAGELOG_H
#define AMBRIX_MESSAGELOG_H

#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

#include <mutex>

namespace AmbrixTest {

// Records what the library logs while it lives, debug messages included, and
// passes every message on, so QTest::ignoreMessage keeps working. The store
// writer's thread logs too.
class MessageLog
{
public:
    MessageLog()
    {
        {
            const std::lock_guard<std::mutex> locker(mutex());
            s_current = this;
        }
        QLoggingCategory::setFilterRules(QStringLiteral("org.cadrel.Ambrix.debug=true"));
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        const std::lock_guard<std::mutex> locker(mutex());
        s_current = nullptr;
    }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    QStringList messages(QtMsgType type) const
    {
        QStringList result;
        const std::lock_guard<std::mutex> locker(mutex());
        for (const auto &entry : m_entries) {
            if (entry.first == type)
                result.append(entry.second);
        }
        return result;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            const std::lock_guard<std::mutex> locker(mutex());
            MessageLog *log = s_current;
            if (!log)
                return;
            if (context.category && qstrcmp(context.category, "org.cadrel.Ambrix") == 0)
                log->m_entries.append({ type, message });
            previous = log->m_previous;
        }
        // Debug output of the library is recorded, not printed.
        if (previous && type != QtDebugMsg)
            previous(type, context, message);
    }

    static inline MessageLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    static std::mutex &mutex()
    {
        static std::mutex guard;
        return guard;
    }

    QList<QPair<QtMsgType, QString>> m_entries;
};

} // namespace AmbrixTest

#endif
