// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.cadrel.ambrix 1.0
import org.cadrel.ambrix.controls 1.0

ApplicationWindow {
    id: window

    required property url feedbackServer
    property alias currentPage: tabs.currentIndex
    readonly property var pageNames: ["example-notes", "controls-settings", "controls-auditlog"]
    // The first submission has been answered (and its survey announced).
    property bool settled: false

    width: 760
    height: 600
    visible: true
    title: qsTr("Ambrix QML Example")

    // Only what the application decides is written here. The user's choices
    // (telemetryMode, surveyInterval) are the provider's stored ones: writing
    // them here would overwrite them at every start. Until the user chooses,
    // nothing is shared and no survey is asked for, so the server is not contacted.
    Provider {
        id: provider

        feedbackServer: window.feedbackServer
        submissionInterval: 1
        applicationStartsUntilEncouragement: 1
        encouragementDelay: 1

        onSurveyAvailable: window.settled = true

        ApplicationVersionSource {}
        PlatformInfoSource {}
        QtVersionSource {}
        QPAInfoSource {}
        ScreenInfoSource {}
        LocaleInfoSource { mode: Provider.DetailedSystemInformation }
        OpenGLInfoSource {}
        StartCountSource {}
        UsageTimeSource {}
        PropertySource {
            sourceId: "notes"
            name: qsTr("Notes")
            description: qsTr("How many notes you keep.")
            mode: Provider.BasicUsageStatistics
            data: ({ "count": home.noteCount })
        }
        PropertyRatioSource {
            id: layoutRatio
            sourceId: "layout"
            description: qsTr("How long the note list is shown compact or spacious.")
            object: home
            propertyName: "compact"
            Component.onCompleted: {
                addValueMapping(true, "compact");
                addValueMapping(false, "spacious");
            }
        }
    }

    header: ColumnLayout {
        spacing: 0

        InvitationBanner {
            Layout.fillWidth: true
            provider: provider
            onSettingsRequested: tabs.currentIndex = 1
        }

        TabBar {
            id: tabs
            Layout.fillWidth: true
            TabButton { text: qsTr("Notes") }
            TabButton { text: qsTr("Feedback settings") }
            TabButton { text: qsTr("Audit log") }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabs.currentIndex

        HomePage {
            id: home
            onSubmitRequested: provider.submit()
        }
        SettingsPage {
            provider: provider
            onAuditLogRequested: tabs.currentIndex = 2
        }
        AuditLogPage {}
    }
}
