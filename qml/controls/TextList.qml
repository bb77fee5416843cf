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

    // Text, not Label: a Label sets its own role once a screen reader connects.
    delegate: Text {
        id: line
        required property string modelData
        required property int index
        readonly property bool current: ListView.isCurrentItem && list.activeFocus

        width: ListView.view.width
        padding: 2
        leftPadding: 6
        rightPadding: 6
        wrapMode: Text.Wrap
        textFormat: list.textFormat
        Binding on font.family {
            when: list.monospace
            value: "monospace"
        }
        text: modelData
        color: current ? list.palette.highlightedText : list.palette.text
        Rectangle {
            z: -1
            anchors.fill: parent
            visible: line.current
            color: list.palette.highlight
        }
        Accessible.role: Accessible.ListItem
        Accessible.name: list.plainText(modelData)
        Accessible.selected: ListView.isCurrentItem
        TapHandler {
            onTapped: {
                list.currentIndex = line.index;
                list.forceActiveFocus();
            }
        }
    }
}
