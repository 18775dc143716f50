// What screen readers and desktop styles meet in the windows beyond what Qt's widgets give by themselves.
#pragma once

class QLineEdit;
class QWidget;

namespace briefwart::ui {

// Leaves `widget`, a child of a plain container widget such as a page, out of the accessibility tree: its
// parent does not list it among its children. For a decorative widget, and for a label whose text the
// control beside it already carries as its name (a reader would otherwise read it twice).
void hideFromAccessibility(QWidget* widget);

// Makes `edit` read-only, reported as such: a text that can be read and selected but not edited, without
// the editable text interface through which assistive technology could change it.
void makeReadOnly(QLineEdit* edit);

// Keeps whole letters visible in `edit` at its fixed height: where the style's frame and text margins leave
// less room than a line of the edit's font needs, the text margins above and below give way.
void keepWholeLetters(QLineEdit* edit);

} // namespace briefwart::ui
