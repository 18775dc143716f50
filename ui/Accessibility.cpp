/*
 * Changes what Qt reports to assistive technology for marked widgets, and separately trims the
 * text margins of line edits. The marks are dynamic properties: the public functions set them, and
 * the factory and the interfaces it builds read them back. A mark has to be set before the
 * interface is renewed, since the factory decides by it. The margin part shares no state with
 * this; it is an event filter that lives as long as its edit.
 */
#include "ui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVariant>
#include <algorithm>

namespace briefwart::ui {

namespace {

const char* const kHidden = "briefwartNotInAccessibilityTree";
const char* const kReadOnly = "briefwartReadOnlyEdit";

// A plain widget (the main window's pages) with the children Qt lists for it, less the hidden ones.
class ContainerAccessible final : public QAccessibleWidget
{
public:
    explicit ContainerAccessible(QWidget* widget)
        : QAccessibleWidget(widget)
    {
    }

    int childCount() const override { return static_cast<int>(listed().size()); }
    // An index outside the list gives null, because value() falls back to a default pointer.
    QAccessibleInterface* child(int index) const override { return listed().value(index); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The cast only lets the pointer be compared with the list's entries. A hidden child gives
        // -1.
        return static_cast<int>(listed().indexOf(const_cast<QAccessibleInterface*>(child)));
    }

private:
    // Count, child and index all go through this list, so they agree on one numbering: with
    // children A, B (hidden) and C, the count is 2 and C has index 1. It is built afresh on each
    // call, so a mark set later takes effect at the next question.
    QList<QAccessibleInterface*> listed() const
    {
        QList<QAccessibleInterface*> children;
        for (int i = 0, n = QAccessibleWidget::childCount(); i < n; ++i) {
            QAccessibleInterface* child = QAccessibleWidget::child(i);
            // A child interface without an object cannot carry the mark and stays listed.
            if (child && !(child->object() && child->object()->property(kHidden).toBool()))
                children << child;
        }
        return children;
    }
};

// A read-only line edit: a text to read and select, never editable.
class ReadOnlyEditAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ReadOnlyEditAccessible(QLineEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The text interface has to be handed out here, or clients would not find the methods
        // below. Other types go to the base class, so no editable text interface is added.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        // The value is the text as displayed, so an echo mode that masks the input stays masked
        // here too.
        return t == QAccessible::Value ? edit()->displayText() : QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.selectableText = true;
        return s;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // A line edit has at most one selection, with index 0. For another index, or with nothing
        // selected, both offsets stay 0.
        if (selectionIndex != 0 || !edit()->hasSelectedText())
            return;
        *startOffset = edit()->selectionStart();
        *endOffset = *startOffset + edit()->selectionLength();
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        // With a single selection, adding one replaces the old. The end offset is exclusive while
        // the edit wants a length: 2 to 5 selects three characters from position 2.
        edit()->setSelection(startOffset, endOffset - startOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            edit()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        return edit()->displayText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(edit()->displayText().size()); }
    QRect characterRect(int offset) const override
    {
        const QString shown = edit()->displayText();
        // The position after the last character has no rectangle either.
        if (offset < 0 || offset >= shown.size())
            return {};
        const QFontMetrics metrics(edit()->font());
        // The cursor's place tells where the shown text starts, scrolled as the edit scrolls it.
        const QRect cursor = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // Left edge of the whole text, negative once it has scrolled. With the cursor's centre at
        // x = 50 and 40 pixels of text before it, the text starts at 10; a character with 16
        // pixels before it then starts at 26.
        const int start =
            cursor.center().x() - metrics.horizontalAdvance(shown.left(edit()->cursorPosition()));
        const QRect r(start + metrics.horizontalAdvance(shown.left(offset)), cursor.top(),
                      metrics.horizontalAdvance(shown.at(offset)), metrics.height());
        return QRect(edit()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = edit()->mapFromGlobal(point);
        // The edit would name a cursor position even for a point outside it, hence the check
        // first.
        return edit()->rect().contains(local) ? edit()->cursorPositionAt(local) : -1;
    }
    // The edit scrolls to keep its cursor visible, so moving the cursor to the end of the
    // substring brings that end into view.
    void scrollToSubstring(int /*startIndex*/, int endIndex) override { edit()->setCursorPosition(endIndex); }
    // Reports the text as one run without attributes. The maximum keeps the end from falling below
    // the offset asked about.
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = std::max(offset, characterCount());
        return {};
    }

private:
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
};

// Qt passes class names from the most derived upwards until one yields an interface, so a subclass
// without an interface of its own can also arrive as "QWidget". Null leaves the choice to Qt,
// which is how windows and unmarked line edits keep their usual interfaces.
QAccessibleInterface* factory(const QString& key, QObject* object)
{
    if (key == QLatin1String("QWidget")) {
        auto* w = qobject_cast<QWidget*>(object);
        return w && !w->isWindow() ? new ContainerAccessible(w) : nullptr;
    }
    if (key == QLatin1String("QLineEdit")) {
        auto* edit = qobject_cast<QLineEdit*>(object);
        return edit && edit->property(kReadOnly).toBool() ? new ReadOnlyEditAccessible(edit) : nullptr;
    }
    return nullptr;
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

// Gives the text of a line edit the room of one line of its font, whenever style, font or size change.
class WholeLetters final : public QObject
{
public:
    // The edit is the parent and deletes this object with itself. Fitting at once covers an edit
    // that gets none of the watched events later.
    explicit WholeLetters(QLineEdit* edit)
        : QObject(edit)
    {
        edit->installEventFilter(this);
        fit(edit);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::Resize:
            fit(static_cast<QLineEdit*>(watched));
            break;
        default:
            break;
        }
        // The event is only observed; the edit must still handle it.
        return false;
    }

private:
    static void fit(QLineEdit* edit)
    {
        // The frame as the edit itself draws it, and the text's rectangle inside it.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->contentsRect();
        option.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        if (edit->isReadOnly())
            option.state |= QStyle::State_ReadOnly;
        option.features = QStyleOptionFrame::None;
        // This rectangle does not include the edit's own text margins, so they are subtracted
        // separately below.
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        QMargins margins = edit->textMargins();
        const int missing =
            QFontMetrics(edit->font()).height() - (contents.height() - margins.top() - margins.bottom());
        // Margins that leave enough room stay untouched, so repeated events change nothing once a
        // line fits.
        if (missing <= 0)
            return;
        // The top gives the odd pixel. A font 17 high in contents of 16 with margins 1 and 1 lacks
        // 3: the top falls by 2 to -1, the bottom by 1 to 0, and 16 + 1 - 0 makes 17.
        margins.setTop(margins.top() - (missing + 1) / 2);
        margins.setBottom(margins.bottom() - missing / 2);
        edit->setTextMargins(margins);
    }
};

// Qt keeps the first interface it made for an object, and setting a widget's name already asks for one: an
// interface made before the widget was marked gives way to the one this file makes.
template <class Wanted> void renewInterface(QWidget* widget)
{
    // Must come before the query, which would otherwise create and keep Qt's own interface.
    installFactory();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    // An interface of the wanted type stays, so marking twice is harmless. Otherwise it is
    // dropped, and the next query goes through the factory again.
    if (iface && !dynamic_cast<Wanted*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

} // namespace

void hideFromAccessibility(QWidget* widget)
{
    widget->setProperty(kHidden, true);
    // The parent's interface is renewed, not the widget's, because the parent's list is what
    // leaves it out.
    if (QWidget* parent = widget->parentWidget())
        renewInterface<ContainerAccessible>(parent);
}

void makeReadOnly(QLineEdit* edit)
{
    edit->setProperty(kReadOnly, true);
    edit->setReadOnly(true);
    renewInterface<ReadOnlyEditAccessible>(edit);
}

void keepWholeLetters(QLineEdit* edit) { new WholeLetters(edit); }

} // namespace briefwart::ui
