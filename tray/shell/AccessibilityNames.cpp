/*
 * Names widgets so that UI automation can find them, in the way an environment variable selects.
 * SetAccessibilityNames reads the variable, keeps the chosen naming in a file-level variable and
 * installs a Qt update handler; from then on an accessibility update about a widget runs the
 * handler, which applies the naming to that widget. Widgets are therefore named as their updates
 * arrive, not in one sweep.
 */
#include "tray/shell/AccessibilityNames.h"

#include <QAccessible>
#include <QHash>
#include <QMetaObject>
#include <QWidget>

namespace VizoRuze {

namespace {

// Touched only by the update handler and SetAccessibilityNames, both on the GUI thread.
AccessibilityNaming s_installedNaming = AccessibilityNaming::None;

// The number is the last suffix given out for a name, 0 standing for the bare name: three widgets
// called okButton become okButton, okButton_1 and okButton_2.
QHash<QString, int> &SeenNames()
{
    static QHash<QString, int> seen;
    return seen;
}

QString ObjectOrClassName(const QWidget *widget)
{
    const QString name = widget->objectName();
    return name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name;
}

void HandleAccessibilityUpdate(QAccessibleEvent *event)
{
    // Updates about objects that are not widgets are skipped.
    if (auto *widget = qobject_cast<QWidget *>(event->object()))
        ApplyAccessibilityNaming(s_installedNaming, widget);
}

} // namespace

AccessibilityNaming ChooseAccessibilityNaming(const QByteArray &value)
{
    const QByteArray upper = value.toUpper();
    AccessibilityNaming naming = AccessibilityNaming::None;
    // A later match replaces an earlier one.
    if (upper == "OBJECT_NAME" || value == "1")
        naming = AccessibilityNaming::ObjectNames;
    if (upper == "UNIQUE_OBJECT_NAME" || value == "2")
        naming = AccessibilityNaming::UniqueNames;
    if (upper == "DEFAULT_NAME" || value == "3")
        naming = AccessibilityNaming::DefaultNames;
    return naming;
}

void ApplyAccessibilityNaming(AccessibilityNaming naming, QWidget *widget)
{
    switch (naming) {
    case AccessibilityNaming::None:
        return;
    case AccessibilityNaming::ObjectNames: {
        const QString name = ObjectOrClassName(widget);
        // Setting the name raises another accessibility update, which comes back here; the
        // comparison ends that circle.
        if (widget->accessibleName() != name)
            widget->setAccessibleName(name);
        return;
    }
    case AccessibilityNaming::UniqueNames: {
        const QString name = ObjectOrClassName(widget);
        // A widget whose accessible name already begins this way is done. Without the test, the
        // update raised by setting the name would count the widget again and give it a new suffix.
        if (widget->accessibleName().startsWith(name))
            return;
        QHash<QString, int> &seen = SeenNames();
        const auto found = seen.find(name);
        if (found == seen.end()) {
            seen.insert(name, 0);
            widget->setAccessibleName(name);
            return;
        }
        ++found.value();
        widget->setAccessibleName(name + QLatin1Char('_') + QString::number(found.value()));
        return;
    }
    case AccessibilityNaming::DefaultNames:
        if (widget->objectName().isEmpty())
            widget->setObjectName(QString::fromLatin1(widget->metaObject()->className()));
        return;
    }
}

AccessibilityNaming SetAccessibilityNames()
{
    const AccessibilityNaming naming = ChooseAccessibilityNaming(qgetenv("CORVANE_ACCESSIBILITY_IDNAME"));
    // Without a naming, accessibility is not switched on and no handler is installed.
    if (naming == AccessibilityNaming::None)
        return s_installedNaming;
    if (s_installedNaming == AccessibilityNaming::None) {
        s_installedNaming = naming;
        QAccessible::installUpdateHandler(&HandleAccessibilityUpdate);
    }
    QAccessible::setActive(true);
    return s_installedNaming;
}

} // namespace VizoRuze
