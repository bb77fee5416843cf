// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Invites the user to take part, or to a survey; hidden until there is reason.
Pane {
    id: banner

    property var survey
    property bool surveyOffered: false
    property bool encouraged: false

    signal openSettings()
    signal surveyTaken(var survey)

    function encourage() { encouraged = true; }
    function offerSurvey(info) { survey = info; surveyOffered = true; }

    visible: encouraged || surveyOffered
    padding: 12
    background: Rectangle { color: "#fff4cc"; border.color: "#e0c060" }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            visible: banner.encouraged
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Help us make this application better: choose what you share with us.")
            }
            Button {
                text: qsTr("Settings…")
                onClicked: { banner.encouraged = false; banner.openSettings(); }
            }
            Button {
                text: qsTr("Not now")
                flat: true
                onClicked: banner.encouraged = false
            }
        }

        RowLayout {
            visible: banner.surveyOffered
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("A short survey is waiting for you.")
            }
            Button {
                text: qsTr("Take the survey")
                onClicked: { banner.surveyOffered = false; banner.surveyTaken(banner.survey); }
            }
            Button {
                text: qsTr("Not now")
                flat: true
                onClicked: banner.surveyOffered = false
            }
        }
    }
}
