// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#ifndef AMBRIX_AUDITLOGUICONTROLLER_H
#define AMBRIX_AUDITLOGUICONTROLLER_H

#include <AmbrixCore/ambrixcore_export.h>

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

// Gives a view the audit records as a model, their content as HTML and a way to delete them. A
// time read from the model's Qt::UserRole is the argument for logEntry() or logEntryItems().
// Calling clear() resets the model, which in turn emits logEntryCountChanged().
QT_BEGIN_NAMESPACE
class QAbstractItemModel;
QT_END_NAMESPACE

namespace Ambrix {

class AuditLogUiControllerPrivate;

class AMBRIXCORE_EXPORT AuditLogUiController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel *logEntryModel READ logEntryModel CONSTANT)
    Q_PROPERTY(bool hasLogEntries READ hasLogEntries NOTIFY logEntryCountChanged)

public:
    explicit AuditLogUiController(QObject *parent = nullptr);
    ~AuditLogUiController() override;

    // CONSTANT holds for the pointer only; the rows change through the model's own signals.
    QAbstractItemModel *logEntryModel() const;
    bool hasLogEntries() const;

    Q_INVOKABLE QString logEntry(const QDateTime &dt) const;
    Q_INVOKABLE QStringList logEntryItems(const QDateTime &dt) const;

Q_SIGNALS:
    void logEntryCountChanged();
    void textsChanged();

public Q_SLOTS:
    void clear();

private:
    // The type is incomplete here, so the destructor must be defined where it is complete.
    std::unique_ptr<AuditLogUiControllerPrivate> d;
};

} // namespace Ambrix

#endif
