// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

import QtQml
import org.cadrel.ambrix

// A text of the library, bound once when the document is created.
QtObject {
    property FeedbackConfigUiController controller: FeedbackConfigUiController {}
    readonly property string text: controller.telemetryName(Provider.NoTelemetry)
}
