// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.cadrel.ambrix 1.0

// What the user shares and whether surveys may be offered, from the
// library's configuration controller; the choice goes to the provider at once.
Page {
    id: page

    required property Provider provider
    required property string applicationName
    property var rawData
    readonly property int modeIndex: Math.round(modeSlider.value)

    FeedbackConfigUiController {
        id: controller
        feedbackProvider: page.provider
        applicationName: page.applicationName
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 10

            Label {
                Layout.topMargin: 16
                Layout.leftMargin: 16
                text: qsTr("Contribution")
                font.bold: true
                font.pixelSize: 16
            }
            Slider {
                id: modeSlider
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                from: 0
                to: controller.telemetryModeCount - 1
                stepSize: 1
                snapMode: Slider.SnapAlways
                value: controller.telemetryModeToIndex(page.provider.telemetryMode)
                onMoved: page.provider.telemetryMode = controller.telemetryIndexToMode(page.modeIndex)
            }
            Label {
                Layout.leftMargin: 16
                text: controller.telemetryModeName(page.modeIndex)
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                wrapMode: Text.WordWrap
                text: controller.telemetryModeDescription(page.modeIndex)
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                wrapMode: Text.WordWrap
                textFormat: Text.RichText
                text: controller.telemetryModeDetails(page.modeIndex)
            }

            Label {
                Layout.leftMargin: 16
                text: qsTr("Surveys")
                font.bold: true
                font.pixelSize: 16
            }
            ButtonGroup { id: surveyChoice }
            Repeater {
                model: controller.surveyModeCount
                RadioButton {
                    required property int index
                    Layout.leftMargin: 16
                    ButtonGroup.group: surveyChoice
                    text: controller.surveyModeDescription(index)
                    checked: controller.surveyIntervalToIndex(page.provider.surveyInterval) === index
                    onClicked: page.provider.surveyInterval = controller.surveyIndexToInterval(index)
                }
            }

            Label {
                Layout.leftMargin: 16
                text: qsTr("Exactly what is sent")
                font.bold: true
                font.pixelSize: 16
            }
            TextArea {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                readOnly: true
                font.family: "monospace"
                wrapMode: TextEdit.NoWrap
                // Read again whenever the mode or the list of sources changes.
                text: page.provider.describeDataSources.length >= 0 && page.rawData
                      ? page.rawData.json(page.provider, controller.telemetryIndexToMode(page.modeIndex))
                      : ""
            }
        }
    }
}
