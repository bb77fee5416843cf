// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include <AmbrixWidgets/FeedbackConfigDialog>
#include <AmbrixWidgets/FeedbackConfigWidget>
#include <AmbrixWidgets/NotificationPopup>

#include <AmbrixWidgets/AuditLogBrowserDialog>

#include "widgettestsupport.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtTest/QTest>

#include <memory>

using namespace Ambrix;

namespace {

// Builds the named form; the popup is built inside a window.
std::unique_ptr<QWidget> buildForm(const QString &form)
{
    // The first three names return the form itself as the top. Every other string falls through to
    // the popup, so a misspelt form name in a row builds the popup and usually shows up as an
    // object that can't be found.
    if (form == QLatin1String("widget"))
        return std::make_unique<FeedbackConfigWidget>();
    if (form == QLatin1String("dialog"))
        return std::make_unique<FeedbackConfigDialog>();
    if (form == QLatin1String("browser"))
        return std::make_unique<AuditLogBrowserDialog>(nullptr);
    // The window owns the popup as its child and is what gets returned, so the popup is destroyed
    // with it. The popup is therefore found as a descendant, not as the top. The window is never
    // shown, which matters for the "visible" setting.
    auto window = std::make_unique<QWidget>();
    new NotificationPopup(window.get());
    return window;
}

// Looks at the top first because findChild() searches descendants only. Names may repeat in nested
// forms: the dialog and the config widget inside it each have a "verticalLayout". The search tries
// direct children before going deeper, so the dialog's own layout is the one returned.
QObject *findIn(QWidget *top, const QString &name)
{
    if (top->objectName() == name)
        return top;
    return top->findChild<QObject *>(name);
}

// The position of \a object among the items of \a container: a layout's
// items, or a stacked widget's pages.
int positionIn(QObject *container, QObject *object)
{
    // A layout has no place among the pages, so the cast turns it into null and the index comes
    // back as -1.
    if (auto *stack = qobject_cast<QStackedWidget *>(container))
        return stack->indexOf(qobject_cast<QWidget *>(object));
    auto *layout = qobject_cast<QLayout *>(container);
    // A container of any other kind gives -1, which matches no row because all expected positions
    // are 0 or higher.
    if (!layout)
        return -1;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // An item holds a widget, a nested layout or a spacer. A spacer matches neither test but
        // still uses up an index, so adding or removing one shifts the positions the rows expect.
        if (item->widget() == object || item->layout() == object)
            return i;
    }
    return -1;
}

} // namespace

// Qt Test pairs the two slots by name: structure_data() fills a table, then structure() runs once
// for each of its rows. Each run builds a fresh form, so rows don't depend on each other or on
// their order.
class tst_Forms : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it creates the application object, so what is set up here is in
    // place when the application starts. It has to stay static and public to be picked up.
    static void initMain() { AmbrixTest::isolateWidgetTest(); }

private Q_SLOTS:
    void structure_data();
    void structure();
};

void tst_Forms::structure_data()
{
    // The columns must keep the order in which the row helper streams its values, and their names
    // and types must match the QFETCH calls in structure().
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    // The layout or stacked widget that holds it, and where; empty for the top.
    QTest::addColumn<QString>("container");
    // Ignored when the container is empty; such rows pass 0 as a filler. Besides the tops, these
    // are layouts installed directly on a widget, which are not an item of another layout, and the
    // widget inside the scroll area.
    QTest::addColumn<int>("position");
    // Properties to compare; "bold" stands for a bold font.
    QTest::addColumn<QVariantMap>("settings");

    // Adds one row tagged with form and object name, such as "widget label_3", so a failure tells
    // which object differs. The pair should stay unique within the table.
    const auto row = [](const char *form, const char *name, const char *className, const char *container,
                        int position, const QVariantMap &settings = {}) {
        QTest::addRow("%s %s", form, name) << QString::fromLatin1(form) << QString::fromLatin1(name)
                                           << QString::fromLatin1(className) << QString::fromLatin1(container)
                                           << position << settings;
    };
    const QVariantMap wrapped{ { QStringLiteral("wordWrap"), true } };

    // The expected values describe a form that has only been constructed, since buildForm() does
    // no further setup. Here that includes being disabled.
    row("widget", "Ambrix__FeedbackConfigWidget", "Ambrix::FeedbackConfigWidget", "", 0,
        { { QStringLiteral("size"), QSize(400, 308) }, { QStringLiteral("enabled"), false } });
    row("widget", "verticalLayout", "QVBoxLayout", "", 0);
    row("widget", "label_3", "QLabel", "verticalLayout", 0,
        { { QStringLiteral("wordWrap"), true },
          { QStringLiteral("text"),
            QStringLiteral("You can help the development of this software by contributing information on how you use "
                           "it, so the developers can focus on things that matter to you. Contributing this "
                           "information is optional and entirely anonymous. We never collect your personal data, "
                           "files you use, websites you visit, or information that could identify you.") } });
    // Text is compared verbatim, including the ampersand that marks the shortcut letter. The buddy
    // is given by object name, because a row can't hold a pointer to a form that isn't built yet.
    row("widget", "label", "QLabel", "verticalLayout", 1,
        { { QStringLiteral("bold"), true },
          { QStringLiteral("alignment"), int(Qt::AlignCenter) },
          { QStringLiteral("text"), QStringLiteral("Contribute &Statistics") },
          { QStringLiteral("buddy"), QStringLiteral("telemetrySlider") } });
    row("widget", "telemetrySlider", "QSlider", "verticalLayout", 2,
        { { QStringLiteral("minimum"), 0 }, { QStringLiteral("maximum"), 3 }, { QStringLiteral("pageStep"), 1 },
          { QStringLiteral("orientation"), int(Qt::Horizontal) }, { QStringLiteral("tickPosition"), 2 } });
    // Index 0 makes noTelemetryPage the page a new form starts on; the two page rows below fix the
    // order this relies on.
    row("widget", "telemetryStack", "QStackedWidget", "verticalLayout", 3, { { QStringLiteral("currentIndex"), 0 } });
    row("widget", "noTelemetryPage", "QWidget", "telemetryStack", 0);
    row("widget", "verticalLayout_2", "QVBoxLayout", "", 0,
        { { QStringLiteral("spacing"), 0 }, { QStringLiteral("margins"), QStringLiteral("0 0 0 0") } });
    row("widget", "noTelemetryLabel", "QLabel", "verticalLayout_2", 0,
        { { QStringLiteral("wordWrap"), true }, { QStringLiteral("alignment"), int(Qt::AlignLeft | Qt::AlignTop) } });
    row("widget", "telemetryPage", "QWidget", "telemetryStack", 1);
    row("widget", "verticalLayout_3", "QVBoxLayout", "", 0, { { QStringLiteral("margins"), QStringLiteral("0 0 0 0") } });
    row("widget", "telemetryLabel", "QLabel", "verticalLayout_3", 0,
        { { QStringLiteral("wordWrap"), true }, { QStringLiteral("text"), QStringLiteral("TextLabel") } });
    row("widget", "telemetryDetails", "QTextBrowser", "verticalLayout_3", 1);
    // Below the details view at its trailing end, where it covers no text.
    row("widget", "rawTelemetryLayout", "QHBoxLayout", "verticalLayout_3", 2);
    // Position 1 means that one other item comes before the button in its row. "hasIcon" only asks
    // for some icon, not for a particular one.
    row("widget", "rawTelemetryButton", "QPushButton", "rawTelemetryLayout", 1,
        { { QStringLiteral("checkable"), true },
          { QStringLiteral("checked"), false },
          { QStringLiteral("flat"), true },
          { QStringLiteral("text"), QStringLiteral("Show &raw data") },
          { QStringLiteral("hasIcon"), true },
          { QStringLiteral("toolTip"), QStringLiteral("Show the raw data that is going to be shared.") } });
    row("widget", "auditLogLabel", "QLabel", "verticalLayout", 4,
        { { QStringLiteral("text"), QStringLiteral("<a href=\"auditLog\">View previously submitted data...</a>") } });
    row("widget", "label_2", "QLabel", "verticalLayout", 5,
        { { QStringLiteral("bold"), true },
          { QStringLiteral("alignment"), int(Qt::AlignCenter) },
          { QStringLiteral("text"), QStringLiteral("Participate in S&urveys") },
          { QStringLiteral("buddy"), QStringLiteral("surveySlider") } });
    row("widget", "surveySlider", "QSlider", "verticalLayout", 6,
        { { QStringLiteral("minimum"), 0 }, { QStringLiteral("maximum"), 2 }, { QStringLiteral("pageStep"), 1 },
          { QStringLiteral("orientation"), int(Qt::Horizontal) }, { QStringLiteral("tickPosition"), 2 } });
    row("widget", "surveyLabel", "QLabel", "verticalLayout", 7, wrapped);

    row("dialog", "Ambrix__FeedbackConfigDialog", "Ambrix::FeedbackConfigDialog", "", 0,
        { { QStringLiteral("size"), QSize(584, 536) }, { QStringLiteral("windowTitle"), QStringLiteral("Feedback Settings") } });
    row("dialog", "verticalLayout", "QVBoxLayout", "", 0);
    // The page scrolls when the screen is too small for it.
    row("dialog", "scrollArea", "QScrollArea", "verticalLayout", 0,
        { { QStringLiteral("widgetResizable"), true }, { QStringLiteral("frameShape"), int(QFrame::NoFrame) } });
    // A scroll area holds its widget in a viewport and not in a layout, so there is no position to
    // check. "scrolledBy" checks the link instead.
    row("dialog", "configWidget", "Ambrix::FeedbackConfigWidget", "", 0,
        { { QStringLiteral("scrolledBy"), QStringLiteral("scrollArea") } });
    row("dialog", "buttonBox", "QDialogButtonBox", "verticalLayout", 1,
        { { QStringLiteral("orientation"), int(Qt::Horizontal) },
          { QStringLiteral("standardButtons"), int(QDialogButtonBox::Ok | QDialogButtonBox::Close) } });

    // This size is that of the popup, not of the window built around it.
    row("popup", "Ambrix__NotificationPopup", "Ambrix::NotificationPopup", "", 0,
        { { QStringLiteral("size"), QSize(102, 130) }, { QStringLiteral("visible"), false } });
    row("popup", "verticalLayout_2", "QVBoxLayout", "", 0);
    row("popup", "frame", "QFrame", "verticalLayout_2", 0,
        { { QStringLiteral("frameShape"), int(QFrame::StyledPanel) },
          { QStringLiteral("frameShadow"), int(QFrame::Raised) },
          { QStringLiteral("autoFillBackground"), true } });
    row("popup", "verticalLayout", "QVBoxLayout", "", 0);
    row("popup", "horizontalLayout", "QHBoxLayout", "verticalLayout", 0);
    row("popup", "title", "QLabel", "horizontalLayout", 0, { { QStringLiteral("bold"), true } });
    // "sizePolicy" lists the horizontal policy first, then the vertical one.
    row("popup", "closeButton", "QPushButton", "horizontalLayout", 1,
        { { QStringLiteral("flat"), true }, { QStringLiteral("text"), QString() }, { QStringLiteral("hasIcon"), true },
          { QStringLiteral("sizePolicy"), QStringLiteral("fixed fixed") } });
    row("popup", "message", "QLabel", "verticalLayout", 1, wrapped);
    row("popup", "horizontalLayout_2", "QHBoxLayout", "verticalLayout", 2);
    row("popup", "actionButton", "QPushButton", "horizontalLayout_2", 1);

    row("browser", "Ambrix__AuditLogBrowserDialog", "Ambrix::AuditLogBrowserDialog", "", 0,
        { { QStringLiteral("size"), QSize(560, 720) }, { QStringLiteral("windowTitle"), QStringLiteral("Submitted Data") },
          { QStringLiteral("enabled"), false } });
    row("browser", "verticalLayout", "QVBoxLayout", "", 0);
    row("browser", "horizontalLayout", "QHBoxLayout", "verticalLayout", 0);
    row("browser", "label", "QLabel", "horizontalLayout", 0,
        { { QStringLiteral("text"), QStringLiteral("Da&ta Submission:") },
          { QStringLiteral("buddy"), QStringLiteral("logEntryBox") } });
    row("browser", "logEntryBox", "QComboBox", "horizontalLayout", 1,
        { { QStringLiteral("sizePolicy"), QStringLiteral("minimumexpanding fixed") } });
    row("browser", "logEntryView", "QTextBrowser", "verticalLayout", 1);
    row("browser", "buttonBox", "QDialogButtonBox", "verticalLayout", 2,
        { { QStringLiteral("orientation"), int(Qt::Horizontal) },
          { QStringLiteral("standardButtons"), int(QDialogButtonBox::Close | QDialogButtonBox::Discard) } });
}

void tst_Forms::structure()
{
    QFETCH(QString, form);
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, container);
    QFETCH(int, position);
    QFETCH(QVariantMap, settings);

    // Owns the whole tree, so the plain pointers below stay valid until the function returns, also
    // when a failed check returns early.
    const auto top = buildForm(form);
    QObject *object = findIn(top.get(), name);
    QVERIFY2(object, qPrintable(name));
    // Compares the exact class, namespace included; an object of a derived class with its own
    // meta-object would fail.
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    if (!container.isEmpty()) {
        QObject *holder = findIn(top.get(), container);
        QVERIFY2(holder, qPrintable(container));
        QCOMPARE(positionIn(holder, object), position);
    }

    // Spells out just the policies the rows name. Any other becomes its number, so Preferred reads
    // "5" and a mismatch still shows what was found.
    const auto policyName = [](QSizePolicy::Policy policy) {
        switch (policy) {
        case QSizePolicy::Fixed: return QStringLiteral("fixed");
        case QSizePolicy::MinimumExpanding: return QStringLiteral("minimumexpanding");
        default: return QString::number(int(policy));
        }
    };
    // The map is walked in key order, and the first setting that differs ends the row.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        const QString &key = it.key();
        QVariant actual;
        if (key == QLatin1String("bold")) {
            // Needs exactly the Bold weight; a demi-bold font counts as not bold.
            actual = qvariant_cast<QFont>(object->property("font")).weight() == QFont::Bold;
        } else if (key == QLatin1String("parent")) {
            actual = object->parent()->objectName();
        } else if (key == QLatin1String("scrolledBy")) {
            auto *area = top->findChild<QScrollArea *>(it.value().toString());
            // A missing area, or one that scrolls something else, gives an empty string, which
            // can't equal the name the row asks for.
            actual = area && area->widget() == object ? area->objectName() : QString();
        } else if (key == QLatin1String("hasIcon")) {
            actual = !qvariant_cast<QIcon>(object->property("icon")).isNull();
        } else if (key == QLatin1String("margins")) {
            // Only for rows whose object is a layout. The order is left, top, right, bottom.
            const QMargins m = qobject_cast<QLayout *>(object)->contentsMargins();
            actual = QStringLiteral("%1 %2 %3 %4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom());
        } else if (key == QLatin1String("sizePolicy")) {
            const QSizePolicy policy = qobject_cast<QWidget *>(object)->sizePolicy();
            actual = policyName(policy.horizontalPolicy()) + QLatin1Char(' ') + policyName(policy.verticalPolicy());
        } else if (key == QLatin1String("buddy")) {
            QWidget *buddy = qobject_cast<QLabel *>(object)->buddy();
            actual = buddy ? buddy->objectName() : QString();
        } else if (key == QLatin1String("visible")) {
            // Inside a window that was never shown, isVisible() would be false for any child.
            // isHidden() reports the widget's own state, so false here means that the popup itself
            // is hidden.
            actual = !qobject_cast<QWidget *>(object)->isHidden();
        } else {
            // Any other key is read as a Qt property. An unknown name gives an invalid value, so a
            // misspelt key fails with its name instead of being compared.
            actual = object->property(key.toLatin1().constData());
            QVERIFY2(actual.isValid(), qPrintable(key));
        }
        const QVariant &expected = it.value();
        // Enum properties such as orientation or frameShape come back in their own type, while
        // rows store them cast to int. Converting both sides compares the numbers; strings, sizes
        // and booleans are compared as they are.
        if (expected.typeId() == QMetaType::Int)
            QCOMPARE(actual.toInt(), expected.toInt());
        else
            QCOMPARE(actual, expected);
    }
}

// Supplies main() with the application object. The moc output is included below it because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_Forms)
#include "tst_forms.moc"
