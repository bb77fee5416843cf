// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

// Internal header, not part of the public API.

#ifndef AMBRIX_SETTINGSSTORE_P_H
#define AMBRIX_SETTINGSSTORE_P_H

#include <AmbrixCore/provider.h>

#include <QtCore/QDateTime>
#include <QtCore/QSettings>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

namespace Ambrix {

// The two settings stores and everything about their layout: where they
// live, their groups and keys, the typed reading of each value with its
// default and clamp, and the end of a write. Nothing else names a key.
namespace SettingsStore {

// Keys of the group "Ambrix"; keyPath() keeps a table up to the last one.
enum class Key {
    LastSubmission,
    StatisticsCollectionMode,
    SurveyInterval,
    LastSurvey,
    CompletedSurveys,
    ApplicationStartCount,
    ApplicationTime,
    LastEncouragement,
    Enabled,
    AuditDirectory,
};
QString keyName(Key key);
// The key's path from the top of a store ("Ambrix/…").
QString keyPath(Key key);
QString mainGroup();

// A data source's group at the top of the product store, and the subgroup
// of the settings every source has.
QString sourceGroup(const QString &sourceId);
QString commonSourceGroup();
QString activeStateKey();

// The organisation of the product store: the application's organisation
// name, else its domain, else "Unknown Organization".
QString productOrganization();

// Stores opened for one operation. The product store of the running
// application, or of any organisation and product; the global store shared by
// every application of the user, or its system-wide default (SystemScope).
// A file that cannot be parsed is copied beside itself as ".unreadable"
// before anything can overwrite it.
std::unique_ptr<QSettings> openProduct(const QString &productId);
std::unique_ptr<QSettings> openProduct(const QString &organization, const QString &productId);
std::unique_ptr<QSettings> openGlobal(QSettings::Scope scope = QSettings::UserScope);

QString productFileName(const QString &organization, const QString &productId);
QString globalFileName(QSettings::Scope scope = QSettings::UserScope);

// For tools that only look: a store as QSettings reads it, without the
// ".unreadable" copy that opening it for use makes; its status() tells
// whether it could be read. The global store of one scope, by default
// alone, without the fallbacks that make the user's store show the
// system-wide default.
std::unique_ptr<QSettings> inspectProduct(const QString &organization, const QString &productId);
std::unique_ptr<QSettings> inspectGlobal(QSettings::Scope scope, bool withFallbacks = false);

// Every product store of the user that lies in a file of its own (as on
// Linux), sorted by organisation and product identifier.
struct ProductStore
{
    QString organization;
    QString productId;
    QString fileName;
};
QList<ProductStore> productStores();

// Everything the product store's group "Ambrix" holds, read as the provider
// uses it: missing or mistyped values give the defaults, negative counters 0,
// an unknown mode name NoTelemetry. Time stamps are returned as stored.
struct ProductValues
{
    QDateTime lastSubmission;
    Provider::TelemetryMode telemetryMode = Provider::NoTelemetry;
    int surveyInterval = -1;
    QDateTime lastSurvey;
    QStringList completedSurveys;
    int startCount = 0;
    int usageTime = 0;
    QDateTime lastEncouragement;
    // Where the application's audit records lie, written with each record;
    // empty before the first.
    QString auditDirectory;
};
ProductValues readProduct(const QSettings &settings);

// The global store's group "Ambrix". The switch is on when the key is
// missing, on for true/1/yes/on and off for false/0/no/off in any case; any
// other value is off, with one warning naming the file.
struct GlobalValues
{
    bool enabled = true;
    QDateTime lastSurvey;
    QDateTime lastEncouragement;
};
GlobalValues readGlobal(const QSettings &settings);
bool readSwitch(const QSettings &settings, bool warn = true);

int readInt(const QSettings &settings, const QString &key, int defaultValue);
QDateTime readDateTime(const QSettings &settings, const QString &key);
QStringList readStringList(const QSettings &settings, const QString &key);

// The stored form of the values the provider writes, and back.
QVariant storedMode(Provider::TelemetryMode mode);
Provider::TelemetryMode modeOf(const QVariant &stored);

// Writes one key of the global store at once, in the calling thread: for
// tools that set the switch for the user or, with SystemScope, the default of
// every user. Returns false, after a warning naming the file, when the store
// could not be written.
bool writeGlobalSwitch(bool enabled, QSettings::Scope scope = QSettings::UserScope);

// Uses a store through the writer (see StoreWriter): \a use gets its values
// in memory, reads see every earlier write of the process, writes reach the
// disk off this thread.
void withProduct(const QString &productId, const std::function<void(QSettings *)> &use);
void withGlobal(const std::function<void(QSettings *)> &use);
void writeProduct(const QString &productId, Key key, const QVariant &value);
// Drops what this turn wrote to the product store and has not handed over;
// returns the values by key path.
QVariantMap discardProductChanges(const QString &productId);
void writeGlobal(Key key, const QVariant &value);

// The global switch as readSwitch() decides it, read again only after a
// change in the directories of the global store's files; setEnabled() both
// writes it and answers at once.
bool enabled();
void setEnabled(bool enabled);

// Ends a write: flushes \a settings and warns once, naming the file, when it
// could not be written (read-only or full disk). Returns whether it was.
bool finishWriting(QSettings *settings);

} // namespace SettingsStore

} // namespace Ambrix

#endif
