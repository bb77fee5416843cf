// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "command_p.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using namespace Ambrix;

namespace AmbrixCommand {

namespace {

// Builds the enable and disable commands and finds out which settings file decides the switch.
// Both commands end in runSwitch, which compares the wanted value with the file of the chosen
// scope, writes only when they differ, and then reports. readSwitch gives the state in effect: its
// value comes from a read with fallbacks, its origin from looking for the key in the user's file
// and then in the system's.
const QString systemOptionName = QStringLiteral("system");
const QString systemParagraph = QStringLiteral(
    "With --system, sets the system-wide default instead, which applies to every user who has not chosen "
    "otherwise with enable or disable. It lies in Cadrel/Ambrix.conf under the first of the XDG configuration "
    "directories ($XDG_CONFIG_DIRS, by default /etc/xdg), which normally only root may write.");

// Looks at presence, not at the value: a user's file that says "on" still decides against a
// system-wide "off". The fallback argument that readSwitch passes is left out here, so that the
// answer is about one scope.
bool containsSwitch(QSettings::Scope scope)
{
    return SettingsStore::inspectGlobal(scope)->contains(SettingsStore::keyPath(SettingsStore::Key::Enabled));
}

QString stateWord(bool enabled)
{
    return enabled ? QStringLiteral("on") : QStringLiteral("off");
}

int runSwitch(bool enable, const QCommandLineParser &parser, Output &output)
{
    const bool system = parser.isSet(systemOptionName);
    const QSettings::Scope scope = system ? QSettings::SystemScope : QSettings::UserScope;
    const QString fileName = SettingsStore::globalFileName(scope);

    const auto current = SettingsStore::inspectGlobal(scope);
    // Each of the three tests is needed. Without the first, a missing key whose default equals the
    // wanted value would pass as already set, the choice would not be stored, and a later
    // system-wide default could decide instead. The status keeps a file that could not be read
    // properly from passing as already set.
    const bool alreadySet = current->contains(SettingsStore::keyPath(SettingsStore::Key::Enabled))
        && current->status() == QSettings::NoError && SettingsStore::readSwitch(*current) == enable;
    if (!alreadySet) {
        const QString directory = QFileInfo(fileName).path();
        // mkpath() also succeeds when the directory exists. Creating it as a separate step gives a
        // missing directory its own message, apart from a file that cannot be written.
        if (!QDir().mkpath(directory)) {
            output.error() << "cannot create the directory " << directory << " for " << fileName
                           << (system ? QStringLiteral(": the system-wide default needs a directory you may write to (as root, "
                                        "or with XDG_CONFIG_DIRS pointing elsewhere)\n")
                                      : QStringLiteral("\n"));
            return Failure;
        }
        if (!SettingsStore::writeGlobalSwitch(enable, scope)) {
            output.error() << "cannot write " << fileName
                           << (system ? QStringLiteral(": the system-wide default needs a file you may write to (as root, or with "
                                        "XDG_CONFIG_DIRS pointing elsewhere)\n")
                                      : QStringLiteral("\n"));
            return Failure;
        }
    }

    QTextStream &out = output.out();
    if (system) {
        out << "The system-wide default is " << (alreadySet ? "already " : "now ") << stateWord(enable) << " ("
            << fileName << "): it applies to every user who has not chosen otherwise.\n";
        // A new system-wide default does not replace the user's own choice. The state is read
        // again after the write, to tell the caller when the change has no effect for them.
        const SwitchState state = readSwitch();
        if (state.origin == SwitchState::User)
            out << "Your own choice (" << stateWord(state.enabled) << ", in " << state.fileName
                << ") still decides for you.\n";
    } else {
        out << "Ambrix is " << (alreadySet ? "already " : "now ") << stateWord(enable) << " for this user ("
            << fileName << "): "
            << (enable ? "each Ambrix application submits and offers surveys as its own settings allow.\n"
                       : "no Ambrix application of this user submits data or offers surveys.\n");
    }
    // Asking for the state that is already set is a success too, so a script can repeat the
    // command.
    return Success;
}

Command switchCommand(bool enable)
{
    Command command;
    command.name = enable ? QStringLiteral("enable") : QStringLiteral("disable");
    command.summary = enable ? QStringLiteral("Let every Ambrix application of this user submit again.")
                             : QStringLiteral("Stop every Ambrix application of this user from submitting.");
    command.description = (enable ? QStringLiteral("Turns the switch shared by every Ambrix application of this "
                                                   "user on again: each application then submits and offers "
                                                   "surveys as far as its own telemetry mode and survey interval "
                                                   "allow.")
                                  : QStringLiteral("Turns the switch shared by every Ambrix application of this "
                                                   "user off: none of them submits data or offers a survey, "
                                                   "whatever its own settings say. Nothing else is changed: "
                                                   "\"ambrix enable\" restores every application's own choices."))
        + QStringLiteral(" Running applications see the change at their next check.\n\n") + systemParagraph;
    command.options = {
        QCommandLineOption(systemOptionName,
                           QStringLiteral("Set the system-wide default for every user who has not chosen "
                                          "otherwise.")),
    };
    // Captured by value, because the function object is kept in the Command and called after
    // switchCommand has returned.
    command.run = [enable](const QCommandLineParser &parser, Output &output) {
        return runSwitch(enable, parser, output);
    };
    return command;
}

} // namespace

QString SwitchState::originName() const
{
    // There is no default label, so that a compiler can warn when an origin is added and not
    // handled here.
    switch (origin) {
    case User:
        return QStringLiteral("user");
    case System:
        return QStringLiteral("system");
    case Default:
        break;
    }
    return QStringLiteral("default");
}

SwitchState readSwitch()
{
    // Starts with origin Default and no file name, which stay as they are when neither file has
    // the key.
    SwitchState state;
    // Read as the library reads it, fallbacks and all.
    state.enabled = SettingsStore::readSwitch(*SettingsStore::inspectGlobal(QSettings::UserScope, true));
    // The user's file is asked first because it takes precedence. This order has to agree with the
    // fallbacks used for the value above, or enabled and fileName could describe different files:
    // with "on" for the user and "off" system-wide, the result is enabled, User and the user's
    // file.
    if (containsSwitch(QSettings::UserScope)) {
        state.origin = SwitchState::User;
        state.fileName = SettingsStore::globalFileName(QSettings::UserScope);
    } else if (containsSwitch(QSettings::SystemScope)) {
        state.origin = SwitchState::System;
        state.fileName = SettingsStore::globalFileName(QSettings::SystemScope);
    }
    return state;
}

QList<Command> switchCommands()
{
    // False builds "disable" and true builds "enable".
    return { switchCommand(false), switchCommand(true) };
}

} // namespace AmbrixCommand
