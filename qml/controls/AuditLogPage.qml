// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.cadrel.ambrix

// Every submission as it left the machine. The list follows the audit log as
// the application submits; deleting it asks first, with keeping it as the default.
Page {
    id: page

    readonly property bool hasLogEntries: audit.hasLogEntries

    title: qsTranslate("Ambrix::AuditLogPage", "Submitted Data")

    AuditLogUiController {
        id: audit
        onLogEntryCountChanged: page.showRecord()
        onTextsChanged: page.showRecord()
    }

    // Read afresh: after new records arrive the same row holds another one.
    function showRecord() {
        const row = records.currentIndex;
        details.model = row < 0 || row >= audit.logEntryModel.rowCount() ? []
            : audit.logEntryItems(audit.logEntryModel.data(audit.logEntryModel.index(row, 0), Qt.UserRole));
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        Label {
            Layout.fillWidth: true
            visible: !audit.hasLogEntries
            wrapMode: Text.WordWrap
            text: qsTranslate("Ambrix::AuditLogPage", "Nothing has been sent yet.")
        }

        Label {
            id: recordsLabel
            visible: audit.hasLogEntries
            text: qsTranslate("Ambrix::AuditLogPage", "Submissions")
            font.bold: true
        }

        GridLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: audit.hasLogEntries
            // Side by side where there is room, one above the other on a narrow screen.
            columns: page.width >= 560 ? 2 : 1
            columnSpacing: 12
            rowSpacing: 8

            ListView {
                id: records
                objectName: "records"
                Layout.preferredWidth: parent.columns > 1 ? Math.min(340, page.width * 0.4) : page.width
                Layout.fillWidth: parent.columns === 1
                Layout.fillHeight: true
                Layout.minimumHeight: 96
                clip: true
                activeFocusOnTab: true
                keyNavigationEnabled: true
                model: audit.logEntryModel
                currentIndex: count > 0 ? 0 : -1
                highlightMoveDuration: 0
                onCurrentIndexChanged: page.showRecord()
                onCountChanged: page.showRecord()
                Accessible.role: Accessible.List
                Accessible.name: recordsLabel.text
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    required property var model
                    required property int index
                    width: ListView.view.width
                    text: model.display
                    // The list takes the focus and moves through its rows with the arrow keys.
                    focusPolicy: Qt.NoFocus
                    highlighted: ListView.isCurrentItem
                    Accessible.role: Accessible.ListItem
                    Accessible.name: text
                    Accessible.selected: ListView.isCurrentItem
                    onClicked: {
                        records.currentIndex = index;
                        records.forceActiveFocus();
                    }
                }
            }

            TextList {
                id: details
                objectName: "recordDetails"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 120
                textFormat: Text.RichText
                Accessible.name: qsTranslate("Ambrix::AuditLogPage", "Data of the selected submission")
            }
        }

        Button {
            id: deleteButton
            objectName: "deleteButton"
            text: qsTranslate("Ambrix::AuditLogPage", "Delete Log…")
            enabled: audit.hasLogEntries
            Accessible.name: text
            onClicked: confirmation.open()
        }
    }

    Dialog {
        id: confirmation
        objectName: "deleteConfirmation"
        anchors.centerIn: parent
        width: Math.min(page.width - 32, 420)
        modal: true
        title: qsTranslate("Ambrix::AuditLogPage", "Delete the audit log?")
        // Focus on the safe answer: Enter or Space right after opening keeps the log.
        onOpened: keepButton.forceActiveFocus()
        onClosed: deleteButton.forceActiveFocus()

        ColumnLayout {
            width: confirmation.availableWidth
            spacing: 16

            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTranslate("Ambrix::AuditLogPage", "Every record of what was sent is deleted. This cannot be undone.")
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                Button {
                    id: keepButton
                    objectName: "keepButton"
                    text: qsTranslate("Ambrix::AuditLogPage", "Keep")
                    Accessible.name: text
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: confirmation.close()
                }
                Button {
                    objectName: "confirmDeleteButton"
                    text: qsTranslate("Ambrix::AuditLogPage", "Delete")
                    Accessible.name: text
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: {
                        audit.clear();
                        confirmation.close();
                    }
                }
            }
        }
    }
}
