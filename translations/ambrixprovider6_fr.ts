<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>Ambrix::ApplicationVersionSource</name>
    <message>
        <source>Application version</source>
        <translation>Version de l’application</translation>
    </message>
    <message>
        <source>The version of the application.</source>
        <translation>La version de l’application.</translation>
    </message>
</context>
<context>
    <name>Ambrix::AuditLogBrowserDialog</name>
    <message>
        <source>Submitted Data</source>
        <translation>Données envoyées</translation>
    </message>
    <message>
        <source>Da&amp;ta Submission:</source>
        <translation>&amp;Transmission de données :</translation>
    </message>
    <message>
        <source>Delete Log</source>
        <translation>Supprimer le journal</translation>
    </message>
    <message>
        <source>Submitted data</source>
        <translation>Données transmises</translation>
    </message>
    <message>
        <source>Delete the record of all data submitted so far? This cannot be undone.</source>
        <translation>Supprimer l’historique de toutes les données transmises jusqu’ici ? Cette action est irréversible.</translation>
    </message>
    <message>
        <source>&amp;Delete Log</source>
        <translation>&amp;Supprimer le journal</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fermer</translation>
    </message>
    <message>
        <source>No data has been sent at this point.</source>
        <translation>Aucune donnée n’a été envoyée pour l’instant.</translation>
    </message>
</context>
<context>
    <name>Ambrix::AuditLogPage</name>
    <message>
        <source>Submitted Data</source>
        <translation>Données envoyées</translation>
    </message>
    <message>
        <source>Nothing has been sent yet.</source>
        <translation>Rien n’a encore été envoyé.</translation>
    </message>
    <message>
        <source>Submissions</source>
        <translation>Envois</translation>
    </message>
    <message>
        <source>Data of the selected submission</source>
        <translation>Données de l’envoi sélectionné</translation>
    </message>
    <message>
        <source>Delete Log…</source>
        <translation>Supprimer le journal…</translation>
    </message>
    <message>
        <source>Delete the audit log?</source>
        <translation>Supprimer le journal des envois ?</translation>
    </message>
    <message>
        <source>Every record of what was sent is deleted. This cannot be undone.</source>
        <translation>Chaque trace de ce qui a été envoyé sera supprimée. Cette action est irréversible.</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Conserver</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
</context>
<context>
    <name>Ambrix::AuditLogUiController</name>
    <message>
        <source>Unable to open file %1: %2.</source>
        <translation>Impossible d’ouvrir le fichier %1&#xa0;: %2.</translation>
    </message>
    <message>
        <source>Basic System Information</source>
        <translation>Informations système de base</translation>
    </message>
    <message>
        <source>Basic Usage Statistics</source>
        <translation>Statistiques d’utilisation de base</translation>
    </message>
    <message>
        <source>Detailed System Information</source>
        <translation>Informations système détaillées</translation>
    </message>
    <message>
        <source>Detailed Usage Statistics</source>
        <translation>Statistiques d’utilisation détaillées</translation>
    </message>
    <message>
        <source>Category: &lt;i&gt;%1&lt;/i&gt;&lt;br/&gt;</source>
        <translation>Catégorie&#xa0;: &lt;i&gt;%1&lt;/i&gt;&lt;br/&gt;</translation>
    </message>
    <message>
        <source>Key: &lt;i&gt;%1&lt;/i&gt;&lt;br/&gt;</source>
        <translation>Clé&#xa0;: &lt;i&gt;%1&lt;/i&gt;&lt;br/&gt;</translation>
    </message>
    <message>
        <source>Submitted data: &lt;tt&gt;%1&lt;/tt&gt;&lt;br/&gt;&lt;br/&gt;</source>
        <translation>Données transmises&#xa0;: &lt;tt&gt;%1&lt;/tt&gt;&lt;br/&gt;&lt;br/&gt;</translation>
    </message>
    <message>
        <source>No data was sent with this submission.</source>
        <translation>Aucune donnée n’a été envoyée avec cette soumission.</translation>
    </message>
</context>
<context>
    <name>Ambrix::CompilerInfoSource</name>
    <message>
        <source>Compiler information</source>
        <translation>Informations sur le compilateur</translation>
    </message>
    <message>
        <source>The compiler used to build this application.</source>
        <translation>Le compilateur utilisé pour compiler cette application.</translation>
    </message>
</context>
<context>
    <name>Ambrix::CpuInfoSource</name>
    <message>
        <source>CPU information</source>
        <translation>Informations sur le processeur</translation>
    </message>
    <message>
        <source>The amount and type of CPUs in the system.</source>
        <translation>Le nombre et le type de processeurs du système.</translation>
    </message>
</context>
<context>
    <name>Ambrix::FeedbackConfigDialog</name>
    <message>
        <source>Feedback Settings</source>
        <translation>Paramètres de retour d’information</translation>
    </message>
    <message>
        <source>The dialog&apos;s button now says: %1</source>
        <translation>Le bouton de la boîte de dialogue indique maintenant : %1</translation>
    </message>
    <message>
        <source>&amp;Contribute!</source>
        <translation>&amp;Contribuer !</translation>
    </message>
    <message>
        <source>&amp;No, I do not want to contribute.</source>
        <translation>&amp;Non, je ne souhaite pas contribuer.</translation>
    </message>
</context>
<context>
    <name>Ambrix::FeedbackConfigUiController</name>
    <message>
        <source>Disabled</source>
        <translation>Désactivé</translation>
    </message>
    <message>
        <source>Basic system information</source>
        <translation>Informations système de base</translation>
    </message>
    <message>
        <source>Basic system information and usage statistics</source>
        <translation>Informations système de base et statistiques d’utilisation</translation>
    </message>
    <message>
        <source>Detailed system information and basic usage statistics</source>
        <translation>Informations système détaillées et statistiques d’utilisation de base</translation>
    </message>
    <message>
        <source>Detailed system information and usage statistics</source>
        <translation>Informations système détaillées et statistiques d’utilisation</translation>
    </message>
    <message>
        <source>Don&apos;t share anything</source>
        <translation>Ne rien partager</translation>
    </message>
    <message>
        <source>Share basic system information such as the version of the application and the operating system</source>
        <translation>Partager des informations système de base, comme la version de l’application et celle du système d’exploitation</translation>
    </message>
    <message>
        <source>Share basic system information and basic statistics on how often you use the application</source>
        <translation>Partager des informations système de base et des statistiques de base sur la fréquence à laquelle vous utilisez l’application</translation>
    </message>
    <message>
        <source>Share basic statistics on how often you use the application, as well as more detailed information about your system</source>
        <translation>Partager des statistiques de base sur la fréquence à laquelle vous utilisez l’application, ainsi que des informations plus détaillées sur votre système</translation>
    </message>
    <message>
        <source>Share detailed system information and statistics on how often individual features of the application are used.</source>
        <translation>Partager des informations système détaillées et des statistiques sur la fréquence d’utilisation de chacune des fonctionnalités de l’application.</translation>
    </message>
    <message>
        <source>Share basic system information such as the version of %1 and and the operating system</source>
        <translation>Partager des informations système de base, comme la version de %1 et celle du système d’exploitation</translation>
    </message>
    <message>
        <source>Share basic system information and basic statistics on how often you use %1</source>
        <translation>Partager des informations système de base et des statistiques de base sur la fréquence à laquelle vous utilisez %1</translation>
    </message>
    <message>
        <source>Share basic statistics on how often you use %1, as well as more detailed information about your system</source>
        <translation>Partager des statistiques de base sur la fréquence à laquelle vous utilisez %1, ainsi que des informations plus détaillées sur votre système</translation>
    </message>
    <message>
        <source>Share detailed system information and statistics on how often individual features of %1 are used.</source>
        <translation>Partager des informations système détaillées et des statistiques sur la fréquence d’utilisation de chacune des fonctionnalités de %1.</translation>
    </message>
    <message>
        <source>Don&apos;t participate in usability surveys</source>
        <translation>Ne pas participer aux enquêtes d’utilisabilité</translation>
    </message>
    <message>
        <source>Participate in surveys about the application not more than four times a year</source>
        <translation>Participer aux enquêtes sur l’application au maximum quatre fois par an</translation>
    </message>
    <message>
        <source>Participate in surveys about the application whenever one is available (they can be deferred or skipped)</source>
        <translation>Participer aux enquêtes sur l’application dès qu’une enquête est disponible (elles peuvent être reportées ou ignorées)</translation>
    </message>
    <message>
        <source>Don&apos;t participate in usability surveys about %1</source>
        <translation>Ne pas participer aux enquêtes d’utilisabilité sur %1</translation>
    </message>
    <message>
        <source>Participate in surveys about %1 not more than four times a year</source>
        <translation>Participer aux enquêtes sur %1 au maximum quatre fois par an</translation>
    </message>
    <message>
        <source>Participate in surveys about %1 whenever one is available (they can be deferred or skipped)</source>
        <translation>Participer aux enquêtes sur %1 dès qu’une enquête est disponible (elles peuvent être reportées ou ignorées)</translation>
    </message>
</context>
<context>
    <name>Ambrix::FeedbackConfigWidget</name>
    <message>
        <source>You can help the development of this software by contributing information on how you use it, so the developers can focus on things that matter to you. Contributing this information is optional and entirely anonymous. We never collect your personal data, files you use, websites you visit, or information that could identify you.</source>
        <translation>Vous pouvez aider au développement de ce logiciel en partageant des informations sur la façon dont vous l’utilisez, afin que les développeurs se concentrent sur ce qui compte pour vous. Partager ces informations est facultatif et entièrement anonyme. Nous ne collectons jamais vos données personnelles, les fichiers que vous utilisez, les sites web que vous visitez ni aucune information permettant de vous identifier.</translation>
    </message>
    <message>
        <source>Show the raw data that is going to be shared.</source>
        <translation>Afficher les données brutes qui seront partagées.</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;auditLog&quot;&gt;View previously submitted data...&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;auditLog&quot;&gt;Voir les données déjà envoyées…&lt;/a&gt;</translation>
    </message>
    <message>
        <source>No data has been sent at this point.</source>
        <translation>Aucune donnée n’a été envoyée pour l’instant.</translation>
    </message>
    <message>
        <source>Contribute &amp;Statistics</source>
        <translation>Partager des &amp;statistiques</translation>
    </message>
    <message>
        <source>What is shared</source>
        <translation>Ce qui est partagé</translation>
    </message>
    <message>
        <source>Show &amp;raw data</source>
        <translation>Afficher les données &amp;brutes</translation>
    </message>
    <message>
        <source>Participate in S&amp;urveys</source>
        <translation>Participer aux s&amp;ondages</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>telemetry level name, its description</comment>
        <translation>%1 : %2</translation>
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
        <translation>Votre avis nous intéresse !</translation>
    </message>
    <message>
        <source>Help us make %1 better!</source>
        <translation>Aidez-nous à améliorer %1 !</translation>
    </message>
    <message>
        <source>Help us make this application better!</source>
        <translation>Aidez-nous à améliorer cette application !</translation>
    </message>
    <message>
        <source>Would you give a few minutes of your time to tell us about %1 in a survey?</source>
        <translation>Accepteriez-vous de nous parler de %1 en quelques minutes dans une enquête ?</translation>
    </message>
    <message>
        <source>Would you give a few minutes of your time to tell us about this application in a survey?</source>
        <translation>Accepteriez-vous de nous parler de cette application en quelques minutes dans une enquête ?</translation>
    </message>
    <message>
        <source>You can help us improve %1: share statistics and take part in surveys.</source>
        <translation>Vous pouvez nous aider à améliorer %1 : partagez des statistiques et participez à des enquêtes.</translation>
    </message>
    <message>
        <source>You can help us improve this application: share statistics and take part in surveys.</source>
        <translation>Vous pouvez nous aider à améliorer cette application : partagez des statistiques et participez à des enquêtes.</translation>
    </message>
    <message>
        <source>Take the survey</source>
        <translation>Répondre à l’enquête</translation>
    </message>
    <message>
        <source>Choose what to share…</source>
        <translation>Choisir ce qui est partagé…</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Pas maintenant</translation>
    </message>
</context>
<context>
    <name>Ambrix::LocaleInfoSource</name>
    <message>
        <source>Locale information</source>
        <translation>Informations sur les paramètres régionaux</translation>
    </message>
    <message>
        <source>The current region and language settings.</source>
        <translation>Les paramètres actuels de région et de langue.</translation>
    </message>
</context>
<context>
    <name>Ambrix::NotificationPopup</name>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Help us make this application better!</source>
        <translation>Aidez-nous à améliorer cette application !</translation>
    </message>
    <message>
        <source>You can help us improving this application by sharing statistics and participate in surveys.</source>
        <translation>Vous pouvez nous aider à améliorer cette application en partageant des statistiques et en participant à des sondages.</translation>
    </message>
    <message>
        <source>Help us make %1 better!</source>
        <translation>Aidez-nous à améliorer %1 !</translation>
    </message>
    <message>
        <source>You can help us improving %1 by sharing statistics and participate in surveys.</source>
        <translation>Vous pouvez nous aider à améliorer %1 en partageant des statistiques et en participant à des sondages.</translation>
    </message>
    <message>
        <source>We are looking for your feedback!</source>
        <translation>Nous aimerions avoir votre avis !</translation>
    </message>
    <message>
        <source>We would like a few minutes of your time to provide feedback about this application in a survey.</source>
        <translation>Nous aimerions vous demander quelques minutes pour donner votre avis sur cette application dans un sondage.</translation>
    </message>
    <message>
        <source>We would like a few minutes of your time to provide feedback about %1 in a survey.</source>
        <translation>Nous aimerions vous demander quelques minutes pour donner votre avis sur %1 dans un sondage.</translation>
    </message>
    <message>
        <source>&amp;Contribute…</source>
        <comment>@action:button</comment>
        <translation>&amp;Contribuer…</translation>
    </message>
    <message>
        <source>&amp;Participate</source>
        <translation>&amp;Participer</translation>
    </message>
</context>
<context>
    <name>Ambrix::OpenGLInfoSource</name>
    <message>
        <source>OpenGL information</source>
        <translation>Informations OpenGL</translation>
    </message>
    <message>
        <source>Information about type, version and vendor of the OpenGL stack.</source>
        <translation>Informations sur le type, la version et le fournisseur de la pile OpenGL.</translation>
    </message>
</context>
<context>
    <name>Ambrix::PlatformInfoSource</name>
    <message>
        <source>Platform information</source>
        <translation>Informations sur la plateforme</translation>
    </message>
    <message>
        <source>Type and version of the operating system.</source>
        <translation>Type et version du système d’exploitation.</translation>
    </message>
</context>
<context>
    <name>Ambrix::QPAInfoSource</name>
    <message>
        <source>QPA information</source>
        <translation>Informations QPA</translation>
    </message>
    <message>
        <source>The Qt platform abstraction plugin.</source>
        <translation>Le module d’abstraction de plateforme de Qt.</translation>
    </message>
</context>
<context>
    <name>Ambrix::QtVersionSource</name>
    <message>
        <source>Qt version information</source>
        <translation>Informations sur la version de Qt</translation>
    </message>
    <message>
        <source>The Qt version used by this application.</source>
        <translation>La version de Qt utilisée par cette application.</translation>
    </message>
</context>
<context>
    <name>Ambrix::ScreenInfoSource</name>
    <message>
        <source>Screen parameters</source>
        <translation>Paramètres des écrans</translation>
    </message>
    <message>
        <source>Size and resolution of all connected screens.</source>
        <translation>Taille et résolution de tous les écrans connectés.</translation>
    </message>
</context>
<context>
    <name>Ambrix::SettingsPage</name>
    <message>
        <source>Feedback Settings</source>
        <translation>Paramètres des retours</translation>
    </message>
    <message>
        <source>You decide what is shared. Everything is anonymous, and nothing is sent before you choose to share it.</source>
        <translation>Vous décidez de ce qui est partagé. Tout est anonyme, et rien n’est envoyé avant que vous ne choisissiez de le partager.</translation>
    </message>
    <message>
        <source>Contribute statistics</source>
        <translation>Contribuer des statistiques</translation>
    </message>
    <message>
        <source>Show the data that is sent</source>
        <translation>Afficher les données envoyées</translation>
    </message>
    <message>
        <source>Take part in surveys</source>
        <translation>Participer aux enquêtes</translation>
    </message>
    <message>
        <source>View submitted data…</source>
        <translation>Voir les données envoyées…</translation>
    </message>
</context>
<context>
    <name>Ambrix::StartCountSource</name>
    <message>
        <source>Launches count</source>
        <translation>Nombre de lancements</translation>
    </message>
    <message>
        <source>How often the application has been started.</source>
        <translation>Le nombre de fois où l’application a été lancée.</translation>
    </message>
</context>
<context>
    <name>Ambrix::StyleInfoSource</name>
    <message>
        <source>Application style</source>
        <translation>Style de l’application</translation>
    </message>
    <message>
        <source>The widget style used by the application, and information about the used color scheme.</source>
        <translation>Le style de widgets utilisé par l’application et des informations sur le jeu de couleurs utilisé.</translation>
    </message>
</context>
<context>
    <name>Ambrix::UsageTimeSource</name>
    <message>
        <source>Usage time</source>
        <translation>Durée d’utilisation</translation>
    </message>
    <message>
        <source>The total amount of time the application has been used.</source>
        <translation>La durée totale d’utilisation de l’application.</translation>
    </message>
</context>
</TS>
