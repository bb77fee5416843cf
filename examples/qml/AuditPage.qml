// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.cadrel.ambrix 1.0

// Every submission as it left the machine, from the audit log controller.
Page {
    id: page

    AuditLogUiController { id: audit }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        Label {
            visible: !audit.hasLogEntries
            text: qsTr("Nothing has been submitted yet.")
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12

            ListView {
                id: entries
                Layout.preferredWidth: 300
                Layout.fillHeight: true
                clip: true
                model: audit.logEntryModel
                delegate: ItemDelegate {
                    required property var model
                    required property int index
                    width: ListView.view.width
                    text: model.display
                    highlighted: ListView.isCurrentItem
                    onClicked: entries.currentIndex = index
                }
            }

            ScrollView {
                id: entryView
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                TextArea {
                    readOnly: true
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    // The entry's time is its "data" role.
                    text: entries.currentIndex < 0 ? ""
                        : audit.logEntry(audit.logEntryModel.data(audit.logEntryModel.index(entries.currentIndex, 0), Qt.UserRole))
                }
            }
        }

        Button {
            text: qsTr("Delete the audit log")
            enabled: audit.hasLogEntries
            onClicked: audit.clear()
        }
    }
}
