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
    file; a second record within the same second gets a name of its own.
*/
void ProviderPrivate::recordAudit(const QDateTime &time, const QList<ReportedSource> &report)
{
    const QString directory = AuditLog::directory();
    // The report holds values only: it is serialised on the writer thread too.
    StoreWriter::instance()->enqueue(
        [directory, time, report] { AuditLog::write(directory, time, AuditLog::serialize(report)); });
    // How the ambrix command finds a product's records; coalesced with the
    // submission's own write to the store.
    SettingsStore::writeProduct(productId, SettingsStore::Key::AuditDirectory, directory);
}
