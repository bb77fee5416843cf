// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The application itself: a list of notes, shown compact or spacious.
Page {
    id: page

    title: qsTr("Notes")

    readonly property int noteCount: notes.count
    property alias compact: compactSwitch.checked

    signal submitRequested()

    ListModel {
        id: notes
        ListElement { noteText: "Buy oat milk" }
        ListElement { noteText: "Call the plumber" }
        ListElement { noteText: "Read chapter 4" }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: entry
                Layout.fillWidth: true
                placeholderText: qsTr("New note")
                Accessible.name: placeholderText
                onAccepted: addButton.clicked()
            }
            Button {
                id: addButton
                text: qsTr("Add")
                enabled: entry.text.length > 0
                onClicked: { notes.append({ "noteText": entry.text }); entry.clear(); }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: notes.count === 1 ? qsTr("One note") : qsTr("%1 notes").arg(notes.count)
                font.bold: true
            }
            Switch {
                id: compactSwitch
                text: qsTr("Compact list")
            }
        }

        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: notes
            spacing: page.compact ? 0 : 6
            delegate: ItemDelegate {
                required property string noteText
                required property int index
                width: ListView.view.width
                padding: page.compact ? 4 : 12
                text: (index + 1) + ". " + noteText
            }
        }

        Button {
            text: qsTr("Submit feedback now")
            onClicked: page.submitRequested()
        }
    }
}
