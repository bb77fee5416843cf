<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>Ambrix::ApplicationVersionSource</name>
    <message>
        <source>Application version</source>
        <translation>Anwendungsversion</translation>
    </message>
    <message>
        <source>The version of the application.</source>
        <translation>Die Version der Anwendung.</translation>
    </message>
</context>
<context>
    <name>Ambrix::AuditLogBrowserDialog</name>
    <message>
        <source>Submitted Data</source>
        <translation>Übermittelte Daten</translation>
    </message>
    <message>
        <source>Da&amp;ta Submission:</source>
        <translation>Da&amp;tenübermittlung:</translation>
    </message>
    <message>
        <source>Delete Log</source>
        <translation>Protokoll löschen</translation>
    </message>
    <message>
        <source>Submitted data</source>
        <translation>Übermittelte Daten</translation>
    </message>
    <message>
        <source>Delete the record of all data submitted so far? This cannot be undone.</source>
        <translation>Die Aufzeichnung aller bisher übermittelten Daten löschen? Das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>&amp;Delete Log</source>
        <translation>Protokoll &amp;löschen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>No data has been sent at this point.</source>
        <translation>Bisher wurden keine Daten gesendet.</translation>
    </message>
</context>
<context>
    <name>Ambrix::AuditLogPage</name>
    <message>
        <source>Submitted Data</source>
        <translation>Übermittelte Daten</translation>
    </message>
    <message>
        <source>Nothing has been sent yet.</source>
        <translation>Bisher wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>Submissions</source>
        <translation>Übermittlungen</translation>
    </message>
    <message>
        <source>Data of the selected submission</source>
        <translation>Daten der ausgewählten Übermittlung</translation>
    </message>
    <message>
        <source>Delete Log…</source>
        <translation>Protokoll löschen…</translation>
    </message>
    <message>
        <source>Delete the audit log?</source>
        <translation>Das Übermittlungsprotokoll löschen?</translation>
    </message>
    <message>
        <source>Every record of what was sent is deleted. This cannot be undone.</source>
        <translation>Jeder Eintrag darüber, was gesendet wurde, wird gelöscht. Das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>Ambrix::AuditLogUiController</name>
    <message>
        <source>Unable to open file %1: %2.</source>
        <translation>Die Datei %1 kann nicht geöffnet werden: %2.</translation>
    </message>
    <message>
        <source>Basic System Information</source>
        <translation>Grundlegende Systeminformationen</translation>
    </message>
    <message>
        <source>Basic Usage Statistics</source>
        <translation>Grundlegende Nutzungsstatistiken</translation>
    </message>
    <message>
        <source>Detailed System Information</source>
        <translation>Detaillierte Systeminformationen</translation>
    </message>
    <message>
        <source>Detailed Usage Statistics</source>
        <translation>Detaillierte Nutzungsstatistiken</translation>
    </message>
    <message>
        <source>Category: &lt;i&gt;%1&lt;/i&gt;&lt;br/&gt;</source>
        <translation>Kategorie: &lt;i&gt;%1&lt;/i&gt;&lt;br/&gt;</translation>
    </message>
    <message>
        <source>Key: &lt;i&gt;%1&lt;/i&gt;&lt;br/&gt;</source>
        <translation>Schlüssel: &lt;i&gt;%1&lt;/i&gt;&lt;br/&gt;</translation>
    </message>
    <message>
        <source>Submitted data: &lt;tt&gt;%1&lt;/tt&gt;&lt;br/&gt;&lt;br/&gt;</source>
        <translation>Übermittelte Daten: &lt;tt&gt;%1&lt;/tt&gt;&lt;br/&gt;&lt;br/&gt;</translation>
    </message>
    <message>
        <source>No data was sent with this submission.</source>
        <translation>Mit dieser Übermittlung wurden keine Daten gesendet.</translation>
    </message>
</context>
<context>
    <name>Ambrix::CompilerInfoSource</name>
    <message>
        <source>Compiler information</source>
        <translation>Compiler-Informationen</translation>
    </message>
    <message>
        <source>The compiler used to build this application.</source>
        <translation>Der Compiler, mit dem diese Anwendung erstellt wurde.</translation>
    </message>
</context>
<context>
    <name>Ambrix::CpuInfoSource</name>
    <message>
        <source>CPU information</source>
        <translation>CPU-Informationen</translation>
    </message>
    <message>
        <source>The amount and type of CPUs in the system.</source>
        <translation>Anzahl und Typ der Prozessoren im System.</translation>
    </message>
</context>
<context>
    <name>Ambrix::FeedbackConfigDialog</name>
    <message>
        <source>Feedback Settings</source>
        <translation>Feedback-Einstellungen</translation>
    </message>
    <message>
        <source>The dialog&apos;s button now says: %1</source>
        <translation>Die Schaltfläche des Dialogs lautet jetzt: %1</translation>
    </message>
    <message>
        <source>&amp;Contribute!</source>
        <translation>&amp;Mitmachen!</translation>
    </message>
    <message>
        <source>&amp;No, I do not want to contribute.</source>
        <translation>&amp;Nein, ich möchte nicht mitmachen.</translation>
    </message>
</context>
<context>
    <name>Ambrix::FeedbackConfigUiController</name>
    <message>
        <source>Disabled</source>
        <translation>Deaktiviert</translation>
    </message>
    <message>
        <source>Basic system information</source>
        <translation>Grundlegende Systeminformationen</translation>
    </message>
    <message>
        <source>Basic system information and usage statistics</source>
        <translation>Grundlegende Systeminformationen und Nutzungsstatistiken</translation>
    </message>
    <message>
        <source>Detailed system information and basic usage statistics</source>
        <translation>Detaillierte Systeminformationen und grundlegende Nutzungsstatistiken</translation>
    </message>
    <message>
        <source>Detailed system information and usage statistics</source>
        <translation>Detaillierte Systeminformationen und Nutzungsstatistiken</translation>
    </message>
    <message>
        <source>Don&apos;t share anything</source>
        <translation>Nichts teilen</translation>
    </message>
    <message>
        <source>Share basic system information such as the version of the application and the operating system</source>
        <translation>Grundlegende Systeminformationen wie die Version der Anwendung und des Betriebssystems teilen</translation>
    </message>
    <message>
        <source>Share basic system information and basic statistics on how often you use the application</source>
        <translation>Grundlegende Systeminformationen und grundlegende Statistiken darüber teilen, wie oft Sie die Anwendung verwenden</translation>
    </message>
    <message>
        <source>Share basic statistics on how often you use the application, as well as more detailed information about your system</source>
        <translation>Grundlegende Statistiken darüber, wie oft Sie die Anwendung verwenden, sowie genauere Informationen über Ihr System teilen</translation>
    </message>
    <message>
        <source>Share detailed system information and statistics on how often individual features of the application are used.</source>
        <translation>Detaillierte Systeminformationen und Statistiken darüber teilen, wie oft einzelne Funktionen der Anwendung verwendet werden.</translation>
    </message>
    <message>
        <source>Share basic system information such as the version of %1 and and the operating system</source>
        <translation>Grundlegende Systeminformationen wie die Version von %1 und des Betriebssystems teilen</translation>
    </message>
    <message>
        <source>Share basic system information and basic statistics on how often you use %1</source>
        <translation>Grundlegende Systeminformationen und grundlegende Statistiken darüber teilen, wie oft Sie %1 verwenden</translation>
    </message>
    <message>
        <source>Share basic statistics on how often you use %1, as well as more detailed information about your system</source>
        <translation>Grundlegende Statistiken darüber, wie oft Sie %1 verwenden, sowie genauere Informationen über Ihr System teilen</translation>
    </message>
    <message>
        <source>Share detailed system information and statistics on how often individual features of %1 are used.</source>
        <translation>Detaillierte Systeminformationen und Statistiken darüber teilen, wie oft einzelne Funktionen von %1 verwendet werden.</translation>
    </message>
    <message>
        <source>Don&apos;t participate in usability surveys</source>
        <translation>Nicht an Umfragen zur Benutzerfreundlichkeit teilnehmen</translation>
    </message>
    <message>
        <source>Participate in surveys about the application not more than four times a year</source>
        <translation>Höchstens viermal im Jahr an Umfragen zur Anwendung teilnehmen</translation>
    </message>
    <message>
        <source>Participate in surveys about the application whenever one is available (they can be deferred or skipped)</source>
        <translation>An Umfragen zur Anwendung teilnehmen, sobald eine verfügbar ist (sie können aufgeschoben oder übersprungen werden)</translation>
    </message>
    <message>
        <source>Don&apos;t participate in usability surveys about %1</source>
        <translation>Nicht an Umfragen zur Benutzerfreundlichkeit von %1 teilnehmen</translation>
    </message>
    <message>
        <source>Participate in surveys about %1 not more than four times a year</source>
        <translation>Höchstens viermal im Jahr an Umfragen zu %1 teilnehmen</translation>
    </message>
    <message>
        <source>Participate in surveys about %1 whenever one is available (they can be deferred or skipped)</source>
        <translation>An Umfragen zu %1 teilnehmen, sobald eine verfügbar ist (sie können aufgeschoben oder übersprungen werden)</translation>
    </message>
</context>
<context>
    <name>Ambrix::FeedbackConfigWidget</name>
    <message>
        <source>You can help the development of this software by contributing information on how you use it, so the developers can focus on things that matter to you. Contributing this information is optional and entirely anonymous. We never collect your personal data, files you use, websites you visit, or information that could identify you.</source>
        <translation>Sie können die Entwicklung dieser Software unterstützen, indem Sie Informationen darüber beitragen, wie Sie sie verwenden, damit sich die Entwickler auf das konzentrieren können, was Ihnen wichtig ist. Das Beitragen dieser Informationen ist freiwillig und vollständig anonym. Wir erfassen niemals Ihre persönlichen Daten, die von Ihnen verwendeten Dateien, die von Ihnen besuchten Websites oder Informationen, die Sie identifizieren könnten.</translation>
    </message>
    <message>
        <source>Show the raw data that is going to be shared.</source>
        <translation>Die Rohdaten anzeigen, die geteilt werden.</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;auditLog&quot;&gt;View previously submitted data...&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;auditLog&quot;&gt;Bisher übermittelte Daten anzeigen …&lt;/a&gt;</translation>
    </message>
    <message>
        <source>No data has been sent at this point.</source>
        <translation>Bisher wurden keine Daten gesendet.</translation>
    </message>
    <message>
        <source>Contribute &amp;Statistics</source>
        <translation>&amp;Statistiken beitragen</translation>
    </message>
    <message>
        <source>What is shared</source>
        <translation>Was geteilt wird</translation>
    </message>
    <message>
        <source>Show &amp;raw data</source>
        <translation>&amp;Rohdaten anzeigen</translation>
    </message>
    <message>
        <source>Participate in S&amp;urveys</source>
        <translation>An &amp;Umfragen teilnehmen</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>telemetry level name, its description</comment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Ambrix::InvitationBanner</name>
    <message>
        <source>We are looking for your feedback!</source>
        <translation>Wir freuen uns auf Ihre Rückmeldung!</translation>
    </message>
    <message>
        <source>Help us make %1 better!</source>
        <translation>Helfen Sie uns, %1 zu verbessern!</translation>
    </message>
    <message>
        <source>Help us make this application better!</source>
        <translation>Helfen Sie uns, diese Anwendung zu verbessern!</translation>
    </message>
    <message>
        <source>Would you give a few minutes of your time to tell us about %1 in a survey?</source>
        <translation>Möchten Sie uns in einer Umfrage in ein paar Minuten von %1 erzählen?</translation>
    </message>
    <message>
        <source>Would you give a few minutes of your time to tell us about this application in a survey?</source>
        <translation>Möchten Sie uns in einer Umfrage in ein paar Minuten von dieser Anwendung erzählen?</translation>
    </message>
    <message>
        <source>You can help us improve %1: share statistics and take part in surveys.</source>
        <translation>Sie können uns helfen, %1 zu verbessern: Teilen Sie Statistiken und nehmen Sie an Umfragen teil.</translation>
    </message>
    <message>
        <source>You can help us improve this application: share statistics and take part in surveys.</source>
        <translation>Sie können uns helfen, diese Anwendung zu verbessern: Teilen Sie Statistiken und nehmen Sie an Umfragen teil.</translation>
    </message>
    <message>
        <source>Take the survey</source>
        <translation>An der Umfrage teilnehmen</translation>
    </message>
    <message>
        <source>Choose what to share…</source>
        <translation>Auswählen, was geteilt wird…</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Jetzt nicht</translation>
    </message>
</context>
<context>
    <name>Ambrix::LocaleInfoSource</name>
    <message>
        <source>Locale information</source>
        <translation>Gebietsschema-Informationen</translation>
    </message>
    <message>
        <source>The current region and language settings.</source>
        <translation>Die aktuellen Regions- und Spracheinstellungen.</translation>
    </message>
</context>
<context>
    <name>Ambrix::NotificationPopup</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Help us make this application better!</source>
        <translation>Helfen Sie uns, diese Anwendung zu verbessern!</translation>
    </message>
    <message>
        <source>You can help us improving this application by sharing statistics and participate in surveys.</source>
        <translation>Sie können uns helfen, diese Anwendung zu verbessern, indem Sie Statistiken teilen und an Umfragen teilnehmen.</translation>
    </message>
    <message>
        <source>Help us make %1 better!</source>
        <translation>Helfen Sie uns, %1 zu verbessern!</translation>
    </message>
    <message>
        <source>You can help us improving %1 by sharing statistics and participate in surveys.</source>
        <translation>Sie können uns helfen, %1 zu verbessern, indem Sie Statistiken teilen und an Umfragen teilnehmen.</translation>
    </message>
    <message>
        <source>We are looking for your feedback!</source>
        <translation>Wir freuen uns auf Ihre Rückmeldung!</translation>
    </message>
    <message>
        <source>We would like a few minutes of your time to provide feedback about this application in a survey.</source>
        <translation>Wir würden Sie gern um ein paar Minuten bitten, um uns in einer Umfrage eine Rückmeldung zu dieser Anwendung zu geben.</translation>
    </message>
    <message>
        <source>We would like a few minutes of your time to provide feedback about %1 in a survey.</source>
        <translation>Wir würden Sie gern um ein paar Minuten bitten, um uns in einer Umfrage eine Rückmeldung zu %1 zu geben.</translation>
    </message>
    <message>
        <source>&amp;Contribute…</source>
        <comment>@action:button</comment>
        <translation>&amp;Mitmachen …</translation>
    </message>
    <message>
        <source>&amp;Participate</source>
        <translation>&amp;Teilnehmen</translation>
    </message>
</context>
<context>
    <name>Ambrix::OpenGLInfoSource</name>
    <message>
        <source>OpenGL information</source>
        <translation>OpenGL-Informationen</translation>
    </message>
    <message>
        <source>Information about type, version and vendor of the OpenGL stack.</source>
        <translation>Informationen über Typ, Version und Hersteller des OpenGL-Stacks.</translation>
    </message>
</context>
<context>
    <name>Ambrix::PlatformInfoSource</name>
    <message>
        <source>Platform information</source>
        <translation>Plattforminformationen</translation>
    </message>
    <message>
        <source>Type and version of the operating system.</source>
        <translation>Typ und Version des Betriebssystems.</translation>
    </message>
</context>
<context>
    <name>Ambrix::QPAInfoSource</name>
    <message>
        <source>QPA information</source>
        <translation>QPA-Informationen</translation>
    </message>
    <message>
        <source>The Qt platform abstraction plugin.</source>
        <translation>Das Plugin der Qt-Plattformabstraktion.</translation>
    </message>
</context>
<context>
    <name>Ambrix::QtVersionSource</name>
    <message>
        <source>Qt version information</source>
        <translation>Qt-Versionsinformationen</translation>
    </message>
    <message>
        <source>The Qt version used by this application.</source>
        <translation>Die von dieser Anwendung verwendete Qt-Version.</translation>
    </message>
</context>
<context>
    <name>Ambrix::ScreenInfoSource</name>
    <message>
        <source>Screen parameters</source>
        <translation>Bildschirmparameter</translation>
    </message>
    <message>
        <source>Size and resolution of all connected screens.</source>
        <translation>Größe und Auflösung aller angeschlossenen Bildschirme.</translation>
    </message>
</context>
<context>
    <name>Ambrix::SettingsPage</name>
    <message>
        <source>Feedback Settings</source>
        <translation>Feedback-Einstellungen</translation>
    </message>
    <message>
        <source>You decide what is shared. Everything is anonymous, and nothing is sent before you choose to share it.</source>
        <translation>Sie entscheiden, was geteilt wird. Alles ist anonym, und nichts wird gesendet, bevor Sie sich dafür entscheiden.</translation>
    </message>
    <message>
        <source>Contribute statistics</source>
        <translation>Statistiken beitragen</translation>
    </message>
    <message>
        <source>Show the data that is sent</source>
        <translation>Die gesendeten Daten anzeigen</translation>
    </message>
    <message>
        <source>Take part in surveys</source>
        <translation>An Umfragen teilnehmen</translation>
    </message>
    <message>
        <source>View submitted data…</source>
        <translation>Übermittelte Daten ansehen…</translation>
    </message>
</context>
<context>
    <name>Ambrix::StartCountSource</name>
    <message>
        <source>Launches count</source>
        <translation>Anzahl der Starts</translation>
    </message>
    <message>
        <source>How often the application has been started.</source>
        <translation>Wie oft die Anwendung gestartet wurde.</translation>
    </message>
</context>
<context>
    <name>Ambrix::StyleInfoSource</name>
    <message>
        <source>Application style</source>
        <translation>Anwendungsstil</translation>
    </message>
    <message>
        <source>The widget style used by the application, and information about the used color scheme.</source>
        <translation>Der von der Anwendung verwendete Widget-Stil und Informationen über das verwendete Farbschema.</translation>
    </message>
</context>
<context>
    <name>Ambrix::UsageTimeSource</name>
    <message>
        <source>Usage time</source>
        <translation>Nutzungsdauer</translation>
    </message>
    <message>
        <source>The total amount of time the application has been used.</source>
        <translation>Die gesamte Zeit, die die Anwendung genutzt wurde.</translation>
    </message>
</context>
</TS>
