// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.cadrel.ambrix
import org.cadrel.ambrix.controls

// What the user shares and whether surveys may be offered. The page shows
// what the provider has stored and writes only what the user changes.
Page {
    id: page

    property Provider provider
    property alias applicationName: controller.applicationName
    // The position the slider shows, which is what the user chose last.
    readonly property int telemetryIndex: Math.round(modeSlider.value)
    readonly property var telemetryEntry: controller.telemetryModes[telemetryIndex] ?? ({})

    // The user wants to see what was sent; the application shows its audit log page.
    signal auditLogRequested()

    title: qsTranslate("Ambrix::SettingsPage", "Feedback Settings")

    FeedbackConfigUiController {
        id: controller
        feedbackProvider: page.provider
    }

    TelemetryPayload {
        id: payload
        provider: page.provider
        mode: page.telemetryEntry.mode ?? Provider.NoTelemetry
    }

    // Set in one step, range first: a value bound before the range is known
    // would stay clamped to the empty range after a restart.
    function showStoredChoice() {
        modeSlider.to = Math.max(0, controller.telemetryModeCount - 1);
        modeSlider.value = page.provider ? controller.telemetryModeToIndex(page.provider.telemetryMode) : 0;
    }

    Component.onCompleted: showStoredChoice()

    Connections {
        target: page.provider
        function onTelemetryModeChanged() { page.showStoredChoice(); }
    }
    Connections {
        target: controller
        function onProviderChanged() { page.showStoredChoice(); }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 8

            Label {
                Layout.fillWidth: true
                Layout.margins: 16
                Layout.bottomMargin: 0
                wrapMode: Text.WordWrap
                text: qsTranslate("Ambrix::SettingsPage", "You decide what is shared. Everything is anonymous, and nothing is sent before you choose to share it.")
            }

            Label {
                id: telemetryHeading
                objectName: "telemetryHeading"
                Layout.leftMargin: 16
                Layout.topMargin: 8
                text: qsTranslate("Ambrix::SettingsPage", "Contribute statistics")
                font.bold: true
            }
            Slider {
                id: modeSlider
                objectName: "telemetrySlider"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                from: 0
                stepSize: 1
                snapMode: Slider.SnapAlways
                enabled: controller.telemetryModeCount > 1
                Accessible.name: telemetryHeading.text + ": " + (page.telemetryEntry.name ?? "")
                Accessible.description: page.telemetryEntry.description ?? ""
                // The provider settles a quick series of changes into one.
                onMoved: {
                    if (page.provider)
                        page.provider.telemetryMode = controller.telemetryIndexToMode(page.telemetryIndex);
                }
            }
            Label {
                objectName: "telemetryName"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                wrapMode: Text.WordWrap
                text: page.telemetryEntry.name ?? ""
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                wrapMode: Text.WordWrap
                text: page.telemetryEntry.description ?? ""
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: text.length > 0
                wrapMode: Text.WordWrap
                textFormat: Text.RichText
                text: page.telemetryEntry.details ?? ""
            }

            Switch {
                id: rawDataSwitch
                objectName: "rawDataSwitch"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                enabled: page.telemetryIndex > 0
                text: qsTranslate("Ambrix::SettingsPage", "Show the data that is sent")
                onToggled: if (checked) payload.refresh()
            }
            TextList {
                id: rawData
                objectName: "rawData"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.preferredHeight: Math.min(contentHeight, 320)
                visible: rawDataSwitch.checked && rawDataSwitch.enabled
                monospace: true
                model: payload.json.split("\n")
                Accessible.name: rawDataSwitch.text
            }

            Label {
                id: surveyHeading
                Layout.leftMargin: 16
                Layout.topMargin: 8
                text: qsTranslate("Ambrix::SettingsPage", "Take part in surveys")
                font.bold: true
            }
            ButtonGroup { id: surveyChoice }
            Repeater {
                model: controller.surveyModes
                RadioButton {
                    required property var modelData
                    required property int index
                    objectName: "surveyChoice" + index
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    ButtonGroup.group: surveyChoice
                    text: modelData.description
                    checked: !!page.provider && controller.surveyIntervalToIndex(page.provider.surveyInterval) === index
                    Accessible.name: text
                    Accessible.description: surveyHeading.text
                    onClicked: {
                        if (page.provider)
                            page.provider.surveyInterval = modelData.interval;
                    }
                }
            }

            Button {
                objectName: "auditLogButton"
                Layout.margins: 16
                Layout.topMargin: 8
                text: qsTranslate("Ambrix::SettingsPage", "View submitted data…")
                Accessible.name: text
                onClicked: page.auditLogRequested()
            }
        }
    }
}
