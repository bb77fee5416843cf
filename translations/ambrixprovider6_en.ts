<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Ambrix::ApplicationVersionSource</name>
    <message>
        <source>Application version</source>
        <translation>Application version</translation>
    </message>
    <message>
        <source>The version of the application.</source>
        <translation>The version of the application.</translation>
    </message>
</context>
<context>
    <name>Ambrix::AuditLogBrowserDialog</name>
    <message>
        <source>Submitted Data</source>
        <translation>Submitted Data</translation>
    </message>
    <message>
        <source>Da&amp;ta Submission:</source>
        <translation>Da&amp;ta Submission:</translation>
    </message>
    <message>
        <source>Delete Log</source>
        <translation>Delete Log</translation>
    </message>
    <message>
        <source>Submitted data</source>
        <translation>Submitted data</translation>
    </message>
    <message>
        <source>Delete the record of all data submitted so far? This cannot be undone.</source>
        <translation>Delete the record of all data submitted so far? This cannot be undone.</translation>
    </message>
    <message>
        <source>&amp;Delete Log</source>
        <translation>&amp;Delete Log</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>No data has been sent at this point.</source>
        <translation>No data has been sent at this point.</translation>
    </message>
</context>
<context>
    <name>Ambrix::AuditLogPage</name>
    <message>
        <source>Submitted Data</source>
        <translation>Submitted Data</translation>
    </message>
    <message>
        <source>Nothing has been sent yet.</source>
        <translation>Nothing has been sent yet.</translation>
    </message>
    <message>
        <source>Submissions</source>
        <translation>Submissions</translation>
    </message>
    <message>
        <source>Data of the selected submission</source>
        <translation>Data of the selected submission</translation>
    </message>
    <message>
        <source>Delete Log…</source>
        <translation>Delete Log…</translation>
    </message>
    <message>
        <source>Delete the audit log?</source>
        <translation>Delete the audit log?</translation>
    </message>
    <message>
        <source>Every record of what was sent is deleted. This cannot be undone.</source>
        <translation>Every record of what was sent is deleted. This cannot be undone.</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Keep</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>Ambrix::AuditLogUiController</name>
    <message>
        <source>Unable to open file %1: %2.</source>
        <translation>Unable to open file %1: %2.</translation>
    </message>
    <message>
        <source>Basic System Information</source>
        <translation>Basic System Information</translation>
    </message>
    <message>
        <source>Basic Usage Statistics</source>
        <translation>Basic Usage Statistics</translation>
    </message>
    <message>
        <source>Detailed System Information</source>
        <translation>Detailed System Information</translation>
    </message>
    <message>
        <source>Detailed Usage Statistics</source>
        <translation>Detailed Usage Statistics</translation>
    </message>
    <message>
        <source>Category: &lt;i&gt;%1&lt;/i&gt;&lt;br/&gt;</source>
        <translation>Category: &lt;i&gt;%1&lt;/i&gt;&lt;br/&gt;</translation>
    </message>
    <message>
        <source>Key: &lt;i&gt;%1&lt;/i&gt;&lt;br/&gt;</source>
        <translation>Key: &lt;i&gt;%1&lt;/i&gt;&lt;br/&gt;</translation>
    </message>
    <message>
        <source>Submitted data: &lt;tt&gt;%1&lt;/tt&gt;&lt;br/&gt;&lt;br/&gt;</source>
        <translation>Submitted data: &lt;tt&gt;%1&lt;/tt&gt;&lt;br/&gt;&lt;br/&gt;</translation>
    </message>
    <message>
        <source>No data was sent with this submission.</source>
        <translation>No data was sent with this submission.</translation>
    </message>
</context>
<context>
    <name>Ambrix::CompilerInfoSource</name>
    <message>
        <source>Compiler information</source>
        <translation>Compiler information</translation>
    </message>
    <message>
        <source>The compiler used to build this application.</source>
        <translation>The compiler used to build this application.</translation>
    </message>
</context>
<context>
    <name>Ambrix::CpuInfoSource</name>
    <message>
        <source>CPU information</source>
        <translation>CPU information</translation>
    </message>
    <message>
        <source>The amount and type of CPUs in the system.</source>
        <translation>The amount and type of CPUs in the system.</translation>
    </message>
</context>
<context>
    <name>Ambrix::FeedbackConfigDialog</name>
    <message>
        <source>Feedback Settings</source>
        <translation>Feedback Settings</translation>
    </message>
    <message>
        <source>The dialog&apos;s button now says: %1</source>
        <translation>The dialog&apos;s button now says: %1</translation>
    </message>
    <message>
        <source>&amp;Contribute!</source>
        <translation>&amp;Contribute!</translation>
    </message>
    <message>
        <source>&amp;No, I do not want to contribute.</source>
        <translation>&amp;No, I do not want to contribute.</translation>
    </message>
</context>
<context>
    <name>Ambrix::FeedbackConfigUiController</name>
    <message>
        <source>Disabled</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>Basic system information</source>
        <translation>Basic system information</translation>
    </message>
    <message>
        <source>Basic system information and usage statistics</source>
        <translation>Basic system information and usage statistics</translation>
    </message>
    <message>
        <source>Detailed system information and basic usage statistics</source>
        <translation>Detailed system information and basic usage statistics</translation>
    </message>
    <message>
        <source>Detailed system information and usage statistics</source>
        <translation>Detailed system information and usage statistics</translation>
    </message>
    <message>
        <source>Don&apos;t share anything</source>
        <translation>Don&apos;t share anything</translation>
    </message>
    <message>
        <source>Share basic system information such as the version of the application and the operating system</source>
        <translation>Share basic system information such as the version of the application and the operating system</translation>
    </message>
    <message>
        <source>Share basic system information and basic statistics on how often you use the application</source>
        <translation>Share basic system information and basic statistics on how often you use the application</translation>
    </message>
    <message>
        <source>Share basic statistics on how often you use the application, as well as more detailed information about your system</source>
        <translation>Share basic statistics on how often you use the application, as well as more detailed information about your system</translation>
    </message>
    <message>
        <source>Share detailed system information and statistics on how often individual features of the application are used.</source>
        <translation>Share detailed system information and statistics on how often individual features of the application are used.</translation>
    </message>
    <message>
        <source>Share basic system information such as the version of %1 and and the operating system</source>
        <translation>Share basic system information such as the version of %1 and the operating system</translation>
    </message>
    <message>
        <source>Share basic system information and basic statistics on how often you use %1</source>
        <translation>Share basic system information and basic statistics on how often you use %1</translation>
    </message>
    <message>
        <source>Share basic statistics on how often you use %1, as well as more detailed information about your system</source>
        <translation>Share basic statistics on how often you use %1, as well as more detailed information about your system</translation>
    </message>
    <message>
        <source>Share detailed system information and statistics on how often individual features of %1 are used.</source>
        <translation>Share detailed system information and statistics on how often individual features of %1 are used.</translation>
    </message>
    <message>
        <source>Don&apos;t participate in usability surveys</source>
        <translation>Don&apos;t participate in usability surveys</translation>
    </message>
    <message>
        <source>Participate in surveys about the application not more than four times a year</source>
        <translation>Participate in surveys about the application not more than four times a year</translation>
    </message>
    <message>
        <source>Participate in surveys about the application whenever one is available (they can be deferred or skipped)</source>
        <translation>Participate in surveys about the application whenever one is available (they can be deferred or skipped)</translation>
    </message>
    <message>
        <source>Don&apos;t participate in usability surveys about %1</source>
        <translation>Don&apos;t participate in usability surveys about %1</translation>
    </message>
    <message>
        <source>Participate in surveys about %1 not more than four times a year</source>
        <translation>Participate in surveys about %1 not more than four times a year</translation>
    </message>
    <message>
        <source>Participate in surveys about %1 whenever one is available (they can be deferred or skipped)</source>
        <translation>Participate in surveys about %1 whenever one is available (they can be deferred or skipped)</translation>
    </message>
</context>
<context>
    <name>Ambrix::FeedbackConfigWidget</name>
    <message>
        <source>You can help the development of this software by contributing information on how you use it, so the developers can focus on things that matter to you. Contributing this information is optional and entirely anonymous. We never collect your personal data, files you use, websites you visit, or information that could identify you.</source>
        <translation>You can help the development of this software by contributing information on how you use it, so the developers can focus on things that matter to you. Contributing this information is optional and entirely anonymous. We never collect your personal data, files you use, websites you visit, or information that could identify you.</translation>
    </message>
    <message>
        <source>Show the raw data that is going to be shared.</source>
        <translation>Show the raw data that is going to be shared.</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;auditLog&quot;&gt;View previously submitted data...&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;auditLog&quot;&gt;View previously submitted data...&lt;/a&gt;</translation>
    </message>
    <message>
        <source>No data has been sent at this point.</source>
        <translation>No data has been sent at this point.</translation>
    </message>
    <message>
        <source>Contribute &amp;Statistics</source>
        <translation>Contribute &amp;Statistics</translation>
    </message>
    <message>
        <source>What is shared</source>
        <translation>What is shared</translation>
    </message>
    <message>
        <source>Show &amp;raw data</source>
        <translation>Show &amp;raw data</translation>
    </message>
    <message>
        <source>Participate in S&amp;urveys</source>
        <translation>Participate in S&amp;urveys</translation>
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
        <translation>We are looking for your feedback!</translation>
    </message>
    <message>
        <source>Help us make %1 better!</source>
        <translation>Help us make %1 better!</translation>
    </message>
    <message>
        <source>Help us make this application better!</source>
        <translation>Help us make this application better!</translation>
    </message>
    <message>
        <source>Would you give a few minutes of your time to tell us about %1 in a survey?</source>
        <translation>Would you give a few minutes of your time to tell us about %1 in a survey?</translation>
    </message>
    <message>
        <source>Would you give a few minutes of your time to tell us about this application in a survey?</source>
        <translation>Would you give a few minutes of your time to tell us about this application in a survey?</translation>
    </message>
    <message>
        <source>You can help us improve %1: share statistics and take part in surveys.</source>
        <translation>You can help us improve %1: share statistics and take part in surveys.</translation>
    </message>
    <message>
        <source>You can help us improve this application: share statistics and take part in surveys.</source>
        <translation>You can help us improve this application: share statistics and take part in surveys.</translation>
    </message>
    <message>
        <source>Take the survey</source>
        <translation>Take the survey</translation>
    </message>
    <message>
        <source>Choose what to share…</source>
        <translation>Choose what to share…</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Not now</translation>
    </message>
</context>
<context>
    <name>Ambrix::LocaleInfoSource</name>
    <message>
        <source>Locale information</source>
        <translation>Locale information</translation>
    </message>
    <message>
        <source>The current region and language settings.</source>
        <translation>The current region and language settings.</translation>
    </message>
</context>
<context>
    <name>Ambrix::NotificationPopup</name>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Help us make this application better!</source>
        <translation>Help us make this application better!</translation>
    </message>
    <message>
        <source>You can help us improving this application by sharing statistics and participate in surveys.</source>
        <translation>You can help us improve this application: share statistics and take part in surveys.</translation>
    </message>
    <message>
        <source>Help us make %1 better!</source>
        <translation>Help us make %1 better!</translation>
    </message>
    <message>
        <source>You can help us improving %1 by sharing statistics and participate in surveys.</source>
        <translation>You can help us improve %1: share statistics and take part in surveys.</translation>
    </message>
    <message>
        <source>We are looking for your feedback!</source>
        <translation>We are looking for your feedback!</translation>
    </message>
    <message>
        <source>We would like a few minutes of your time to provide feedback about this application in a survey.</source>
        <translation>We would like a few minutes of your time to provide feedback about this application in a survey.</translation>
    </message>
    <message>
        <source>We would like a few minutes of your time to provide feedback about %1 in a survey.</source>
        <translation>We would like a few minutes of your time to provide feedback about %1 in a survey.</translation>
    </message>
    <message>
        <source>&amp;Contribute…</source>
        <comment>@action:button</comment>
        <translation>&amp;Contribute…</translation>
    </message>
    <message>
        <source>&amp;Participate</source>
        <translation>&amp;Participate</translation>
    </message>
</context>
<context>
    <name>Ambrix::OpenGLInfoSource</name>
    <message>
        <source>OpenGL information</source>
        <translation>OpenGL information</translation>
    </message>
    <message>
        <source>Information about type, version and vendor of the OpenGL stack.</source>
        <translation>Information about type, version and vendor of the OpenGL stack.</translation>
    </message>
</context>
<context>
    <name>Ambrix::PlatformInfoSource</name>
    <message>
        <source>Platform information</source>
        <translation>Platform information</translation>
    </message>
    <message>
        <source>Type and version of the operating system.</source>
        <translation>Type and version of the operating system.</translation>
    </message>
</context>
<context>
    <name>Ambrix::QPAInfoSource</name>
    <message>
        <source>QPA information</source>
        <translation>QPA information</translation>
    </message>
    <message>
        <source>The Qt platform abstraction plugin.</source>
        <translation>The Qt platform abstraction plugin.</translation>
    </message>
</context>
<context>
    <name>Ambrix::QtVersionSource</name>
    <message>
        <source>Qt version information</source>
        <translation>Qt version information</translation>
    </message>
    <message>
        <source>The Qt version used by this application.</source>
        <translation>The Qt version used by this application.</translation>
    </message>
</context>
<context>
    <name>Ambrix::ScreenInfoSource</name>
    <message>
        <source>Screen parameters</source>
        <translation>Screen parameters</translation>
    </message>
    <message>
        <source>Size and resolution of all connected screens.</source>
        <translation>Size and resolution of all connected screens.</translation>
    </message>
</context>
<context>
    <name>Ambrix::SettingsPage</name>
    <message>
        <source>Feedback Settings</source>
        <translation>Feedback Settings</translation>
    </message>
    <message>
        <source>You decide what is shared. Everything is anonymous, and nothing is sent before you choose to share it.</source>
        <translation>You decide what is shared. Everything is anonymous, and nothing is sent before you choose to share it.</translation>
    </message>
    <message>
        <source>Contribute statistics</source>
        <translation>Contribute statistics</translation>
    </message>
    <message>
        <source>Show the data that is sent</source>
        <translation>Show the data that is sent</translation>
    </message>
    <message>
        <source>Take part in surveys</source>
        <translation>Take part in surveys</translation>
    </message>
    <message>
        <source>View submitted data…</source>
        <translation>View submitted data…</translation>
    </message>
</context>
<context>
    <name>Ambrix::StartCountSource</name>
    <message>
        <source>Launches count</source>
        <translation>Launches count</translation>
    </message>
    <message>
        <source>How often the application has been started.</source>
        <translation>How often the application has been started.</translation>
    </message>
</context>
<context>
    <name>Ambrix::StyleInfoSource</name>
    <message>
        <source>Application style</source>
        <translation>Application style</translation>
    </message>
    <message>
        <source>The widget style used by the application, and information about the used color scheme.</source>
        <translation>The widget style used by the application, and information about the used color scheme.</translation>
    </message>
</context>
<context>
    <name>Ambrix::UsageTimeSource</name>
    <message>
        <source>Usage time</source>
        <translation>Usage time</translation>
    </message>
    <message>
        <source>The total amount of time the application has been used.</source>
        <translation>The total amount of time the application has been used.</translation>
    </message>
</context>
</TS>
