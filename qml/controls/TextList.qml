// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// Read-only texts that a keyboard and a screen reader go through one by one
// with the arrow keys, instead of one long text field.
ListView {
    id: list

    property int textFormat: Text.PlainText
    property bool monospace: false

    // The plain words of a rich text, as a screen reader speaks them.
    function plainText(text) {
        if (list.textFormat !== Text.RichText)
            return text;
        return text.replace(/<br\/>/g, " ").replace(/<[^>]*>/g, "").replace(/&quot;/g, "\"")
                   .replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&").trim();
    }

    clip: true
    activeFocusOnTab: true
    keyNavigationEnabled: true
    highlightMoveDuration: 0
    currentIndex: count > 0 ? 0 : -1
    boundsBehavior: Flickable.StopAtBounds
    Accessible.role: Accessible.List
    ScrollBar.vertical: ScrollBar {}

    // The style's text colour.
    Label {
        id: styleText
        visible: false
    }

    // A delegate control, so the row is a list item in the style's colours.
    delegate: ItemDelegate {
        id: line
        required property string modelData
        required property int index
        readonly property bool current: ListView.isCurrentItem && list.activeFocus

        width: ListView.view.width
        topPadding: 2
        bottomPadding: 2
        // The list has the focus and moves through its rows with the arrow keys.
        focusPolicy: Qt.NoFocus
        // What a screen reader says for the row.
        text: list.plainText(modelData)
        contentItem: Label {
            text: line.modelData
            textFormat: list.textFormat
            wrapMode: Text.Wrap
            Binding on font.family {
                when: list.monospace
                value: "monospace"
            }
        }
        // Framed in the text's own colour: readable whatever the style and theme.
        Rectangle {
            anchors.fill: parent
            visible: line.current
            color: "transparent"
            border.color: styleText.color
        }
        onClicked: {
            list.currentIndex = line.index;
            list.forceActiveFocus();
        }
    }
}
