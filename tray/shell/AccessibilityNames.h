#pragma once

#include <QByteArray>

class QWidget;

namespace VizoRuze {

// How widgets are named for accessibility tools, chosen by the environment variable
// "CORVANE_ACCESSIBILITY_IDNAME" (UI automation finds widgets by these names).
enum class AccessibilityNaming {
    None,
    // The object name, or the class name when there is none.
    ObjectNames,
    // As ObjectNames, with "_<count>" added to a name seen before.
    UniqueNames,
    // Unnamed objects get their class name as object name.
    DefaultNames,
};

// "OBJECT_NAME" or "1", "UNIQUE_OBJECT_NAME" or "2", "DEFAULT_NAME" or "3", any case; anything else
// is None.
AccessibilityNaming ChooseAccessibilityNaming(const QByteArray &value);

// What one accessibility update of the widget does under the naming.
void ApplyAccessibilityNaming(AccessibilityNaming naming, QWidget *widget);

// Reads the variable and, when it names a naming, installs the update handler (once per process;
// the first naming installed stays) and switches accessibility on. Returns the naming in force.
AccessibilityNaming SetAccessibilityNames();

} // namespace VizoRuze
