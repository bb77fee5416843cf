// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.cadrel.ambrix

// Invites the user to take part when the provider says so, or to a survey it
// announced. It appears without taking the keyboard focus from the user's
// work; Tab reaches its buttons.
Frame {
    id: banner

    property Provider provider
    // The application's display name, as the library's own texts name it.
    property string applicationName: names.applicationName
    // The invitation shown: "", "encouragement" or "survey".
    readonly property string invitation: survey !== undefined ? "survey" : (encouraged ? "encouragement" : "")
    property var survey: undefined
    property bool encouraged: false

    // The user wants to choose what to share; the application shows its settings page.
    signal settingsRequested()

    readonly property string title: {
        const named = banner.applicationName.length > 0;
        if (banner.invitation === "survey")
            return qsTranslate("Ambrix::InvitationBanner", "We are looking for your feedback!");
        return named ? qsTranslate("Ambrix::InvitationBanner", "Help us make %1 better!").arg(banner.applicationName)
                     : qsTranslate("Ambrix::InvitationBanner", "Help us make this application better!");
    }
    readonly property string message: {
        const named = banner.applicationName.length > 0;
        if (banner.invitation === "survey") {
            return named ? qsTranslate("Ambrix::InvitationBanner", "Would you give a few minutes of your time to tell us about %1 in a survey?").arg(banner.applicationName)
                         : qsTranslate("Ambrix::InvitationBanner", "Would you give a few minutes of your time to tell us about this application in a survey?");
        }
        return named ? qsTranslate("Ambrix::InvitationBanner", "You can help us improve %1: share statistics and take part in surveys.").arg(banner.applicationName)
                     : qsTranslate("Ambrix::InvitationBanner", "You can help us improve this application: share statistics and take part in surveys.");
    }

    function dismiss() {
        if (banner.invitation === "survey")
            banner.survey = undefined;
        else
            banner.encouraged = false;
    }

    visible: invitation.length > 0
    padding: 12

    FeedbackConfigUiController { id: names }

    Connections {
        target: banner.provider
        function onShowEncouragementMessage() { banner.encouraged = true; }
        function onSurveyAvailable(survey) { banner.survey = survey; }
    }

    // Sized by the frame, so its wrapped texts give it its height.
    RowLayout {
        width: banner.availableWidth
        spacing: 12

        // A positioner, not a layout: its height follows the wrapped lines.
        // The alert is this plain item: a control resets its own role.
        Column {
            Layout.fillWidth: true
            spacing: 4
            Accessible.role: Accessible.AlertMessage
            Accessible.name: banner.title
            Accessible.description: banner.message
            Label {
                width: parent.width
                wrapMode: Text.WordWrap
                text: banner.title
                font.bold: true
            }
            Label {
                width: parent.width
                wrapMode: Text.WordWrap
                text: banner.message
            }
        }
        Button {
            text: banner.invitation === "survey" ? qsTranslate("Ambrix::InvitationBanner", "Take the survey")
                                                 : qsTranslate("Ambrix::InvitationBanner", "Choose what to share…")
            Accessible.name: text
            Accessible.description: banner.message
            onClicked: {
                if (banner.invitation === "survey") {
                    const survey = banner.survey;
                    banner.survey = undefined;
                    Qt.openUrlExternally(survey.url);
                    if (banner.provider)
                        banner.provider.surveyCompleted(survey);
                } else {
                    banner.encouraged = false;
                    banner.settingsRequested();
                }
            }
        }
        Button {
            text: qsTranslate("Ambrix::InvitationBanner", "Not now")
            flat: true
            Accessible.name: text
            onClicked: banner.dismiss()
        }
    }
}
