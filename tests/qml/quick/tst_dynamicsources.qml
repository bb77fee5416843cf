// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

import QtQuick
import QtTest
import org.cadrel.ambrix 1.0

// Sources made and destroyed by script while their provider lives on.
TestCase {
    id: testCase
    name: "DynamicSources"

    Component {
        id: customSource
        PropertySource {}
    }
    Component {
        id: providerComponent
        Provider { QtVersionSource {} }
    }
    QtObject {
        id: watched
        property string view: "list"
    }

    function makeProvider() {
        const provider = createTemporaryObject(providerComponent, testCase);
        verify(provider);
        compare(provider.sources.length, 1);
        return provider;
    }

    function test_destroyedWrapperLeavesTheList() {
        const provider = makeProvider();
        const source = customSource.createObject(null, {
            sourceId: "dynamic", name: "Dynamic", description: "Made by script.", data: { "made": true }
        });
        provider.sources.push(source);
        compare(provider.sources.length, 2);
        compare(provider.sources[1], source);
        verify(provider.describeDataSources.indexOf("Dynamic") >= 0);

        source.destroy();
        tryCompare(provider.sources, "length", 1);
        compare(provider.sources[0].mode, Provider.BasicSystemInformation);
        // The provider still owns and describes the source the wrapper handed over.
        verify(provider.describeDataSources.indexOf("Dynamic") >= 0);
    }

    function test_incompleteSourceFromScriptIsReported() {
        const provider = makeProvider();
        const source = customSource.createObject(testCase, { sourceId: "bare" });
        // Complete already, so the warning comes with the hand-over.
        ignoreWarning(/QML PropertySource: Data source "bare" has no description: the provider skips it/);
        provider.sources.push(source);
        compare(provider.sources.length, 2);
        source.destroy();
    }

    function test_wrapperMovedBetweenListsStaysWithItsProvider() {
        const first = makeProvider();
        const second = makeProvider();
        const source = customSource.createObject(testCase, { sourceId: "moved", name: "Moved", description: "Moved." });
        first.sources.push(source);
        ignoreWarning(/already belongs to another provider/);
        second.sources = [source];
        compare(second.sources.length, 1);
        verify(second.describeDataSources.indexOf("Moved") < 0);
        verify(first.describeDataSources.indexOf("Moved") >= 0);
        source.destroy();
    }

    function test_modeFromScript_data() {
        return [
            { tag: "basic system", mode: Provider.BasicSystemInformation, reads: Provider.BasicSystemInformation },
            { tag: "detailed usage", mode: Provider.DetailedUsageStatistics, reads: Provider.DetailedUsageStatistics },
            { tag: "no telemetry", mode: Provider.NoTelemetry, reads: Provider.DetailedUsageStatistics },
        ];
    }

    function test_modeFromScript(data) {
        const source = customSource.createObject(testCase);
        const spy = createTemporaryObject(signalSpy, testCase, { target: source, signalName: "telemetryModeChanged" });
        source.mode = data.mode;
        compare(source.mode, data.reads);
        // The default is DetailedUsageStatistics: writing it is no change.
        compare(spy.count, data.mode === Provider.DetailedUsageStatistics ? 0 : 1);
        source.destroy();
    }

    function test_ratioObjectDestroyed() {
        const provider = makeProvider();
        const target = createTemporaryQmlObject("import QtQml; QtObject { property string view: \"grid\" }", testCase);
        const ratio = Qt.createQmlObject("import org.cadrel.ambrix 1.0; PropertyRatioSource { propertyName: \"view\" }",
                                         testCase);
        ratio.object = target;
        compare(ratio.object, target);
        target.destroy();
        tryCompare(ratio, "object", null);
        ratio.destroy();
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
