// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "provider_p.h"

#include "auditlog_p.h"
#include "report_p.h"
#include "settingsstore_p.h"
#include "storewriter_p.h"

using namespace Ambrix;

/*!
    Records the submission made at \a time: what every reported source in
    \a report sent, its mode and its description. The writer thread writes the
    file; a second record within the same second gets a name of its own. The
    product store in use, \a settings, names the directory.
*/
void ProviderPrivate::recordAudit(QSettings *settings, const QDateTime &time, const QList<ReportedSource> &report)
{
    const QString directory = AuditLog::directory();
    // The report holds values only: it is serialised on the writer thread too.
    StoreWriter::instance()->enqueue(
        [directory, time, report] { AuditLog::write(directory, time, AuditLog::serialize(report)); });
    // How the ambrix command finds a product's records; the store's file is
    // written again only when the directory changed.
    settings->setValue(SettingsStore::keyPath(SettingsStore::Key::AuditDirectory), directory);
}
