// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Ambrix developers

#include "accessibility_p.h"

#include <QtCore/QVariant>
#include <QtGui/QAccessible>
#include <QtGui/QTextDocument>
#include <QtGui/QTextObject>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>

using namespace Ambrix;

namespace {

// The dynamic properties that mark a widget for one of the interfaces below.
constexpr char faceProperty[] = "_ambrix_accessibleFace";
// Holds the words that SliderFace reports as its value, written by setSliderValueText().
constexpr char valueTextProperty[] = "_ambrix_valueText";
// These names are stored in faceProperty by mark() and compared in faceFor(), so a new kind of
// face needs a constant here and a branch there.
constexpr char slider[] = "slider";
constexpr char link[] = "link";
constexpr char notification[] = "notification";

// Reports a slider's value both as a number, through the value interface, and as text taken from
// valueTextProperty.
class SliderFace : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit SliderFace(QSlider *slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    QSlider *slider() const { return static_cast<QSlider *>(widget()); }

    // The base class does not know of the second base, so without this branch a client asking for
    // the value interface would not get it.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        // Read from the widget at each query, so a changed text shows up without a new interface.
        if (type == QAccessible::Value)
            return slider()->property(valueTextProperty).toString();
        return QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override { return slider()->value(); }
    // QSlider::setValue() bounds the number to the slider's range and emits valueChanged() when it
    // differs, as it does for other callers.
    void setCurrentValue(const QVariant &value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }
};

// Presents a label holding rich text as a link that can be pressed.
class LinkFace : public QAccessibleWidget
{
public:
    explicit LinkFace(QLabel *label) : QAccessibleWidget(label, QAccessible::Link)
    {
        addControllingSignal(QStringLiteral("linkActivated(QString)"));
    }

    QLabel *label() const { return static_cast<QLabel *>(widget()); }

    QString text(QAccessible::Text type) const override
    {
        // An accessible name set on the label wins. Otherwise the text goes through a document
        // that drops the markup, so an anchor around the word Details is named just Details.
        if (type == QAccessible::Name && label()->accessibleName().isEmpty()) {
            QTextDocument document;
            document.setHtml(label()->text());
            return document.toPlainText();
        }
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        state.readOnly = true;
        return state;
    }

    QStringList actionNames() const override { return QStringList{ pressAction() } + QAccessibleWidget::actionNames(); }

    // Pressing activates the first anchor in document order; a label without one does nothing.
    // Other actions go to the base class.
    void doAction(const QString &action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        QTextDocument document;
        document.setHtml(label()->text());
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isAnchor()) {
                    // The signal is invoked by name and queued, so the action returns to its
                    // caller before the connected slots run, even if one of them opens a dialog.
                    QMetaObject::invokeMethod(label(), "linkActivated", Qt::QueuedConnection,
                                              Q_ARG(QString, format.anchorHref()));
                    return;
                }
            }
        }
    }
};

// Chooses the interface by the widget's mark. A null result leaves the object to Qt's other
// factories and defaults, which is what happens to unmarked widgets and to a mark that does not
// fit the widget's class.
QAccessibleInterface *faceFor(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QByteArray face = object->property(faceProperty).toByteArray();
    if (face.isEmpty())
        return nullptr;
    if (face == slider) {
        if (auto *widget = qobject_cast<QSlider *>(object))
            return new SliderFace(widget);
    } else if (face == link) {
        if (auto *widget = qobject_cast<QLabel *>(object))
            return new LinkFace(widget);
    } else if (face == notification) {
        // The cast needs no check, as isWidgetType() was tested above.
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    }
    return nullptr;
}

// Qt may have made an interface while the widget was being built, before it
// was marked; dropping it lets the factory make the right one when asked.
void mark(QWidget *widget, const char *face)
{
    // The static initializer runs once, at the first mark, so the factory is not installed again
    // for later widgets.
    static const bool installed = [] {
        QAccessible::installFactory(&faceFor);
        return true;
    }();
    Q_UNUSED(installed);

    // A repeated mark keeps the present interface and its id, so setSliderValueText() can be
    // called for each new value.
    if (widget->property(faceProperty).toByteArray() == face)
        return;
    // Set before the old interface is dropped, since the next query runs faceFor(), which reads
    // this property.
    widget->setProperty(faceProperty, QByteArray(face));
    if (QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

} // namespace

void Accessibility::setSliderValueText(QSlider *widget, const QString &valueText, const QString &description)
{
    mark(widget, slider);
    widget->setProperty(valueTextProperty, valueText);
    widget->setAccessibleDescription(description);
}

void Accessibility::presentAsLink(QLabel *label)
{
    mark(label, link);
}

void Accessibility::presentAsNotification(QWidget *widget)
{
    mark(widget, notification);
}

// Needs a non-null window. One hidden child per window is found again by its object name and
// reused for later messages.
void Accessibility::announce(QWidget *window, const QString &message)
{
    constexpr char announcerName[] = "_ambrix_announcer";
    auto *announcer = window->findChild<QWidget *>(QLatin1String(announcerName), Qt::FindDirectChildrenOnly);
    if (!announcer) {
        // Never shown: it exists only to carry the message to a screen reader.
        announcer = new QWidget(window);
        announcer->setObjectName(QLatin1String(announcerName));
        announcer->hide();
        presentAsNotification(announcer);
    }
    // The message must be in place before the event, because a client reacting to the event asks
    // for the name.
    announcer->setAccessibleName(message);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(announcer, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&event);
    }
}
