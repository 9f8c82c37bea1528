/*
 * Gives dictation two callbacks for the application's own text widgets: one reads the text before
 * the selection, the other inserts at it. Both try the same three Qt editor types in turn.
 */
#include "app/owntextviewinsertion.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// A widget that can take text now: shown and enabled.
bool takesText(const QWidget* widget)
{
    return widget && widget->window() && widget->isVisible() && widget->isEnabled();
}

} // namespace

void installOwnTextViewInsertion(MurnavelController::DictationServices& services)
{
    // A cursor at the very start gives an empty string, while nullopt means that the object is no
    // supported editor.
    services.ownTextBeforeSelection = [](QObject* view) -> std::optional<QString> {
        if (auto* line = qobject_cast<QLineEdit*>(view)) {
            // selectionStart() is -1 without a selection, hence the cursor position. With "world"
            // selected in "hello world", the result is "hello ".
            const int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
            return line->text().left(start);
        }
        if (auto* edit = qobject_cast<QTextEdit*>(view)) {
            const QTextCursor cursor = edit->textCursor();
            return edit->toPlainText().left(cursor.selectionStart());
        }
        if (auto* plain = qobject_cast<QPlainTextEdit*>(view)) {
            const QTextCursor cursor = plain->textCursor();
            return plain->toPlainText().left(cursor.selectionStart());
        }
        return std::nullopt;
    };
    services.insertIntoOwnTextView = [](QObject* view, const QString& text) {
        // A password line edit never takes dictation.
        if (auto* line = qobject_cast<QLineEdit*>(view);
            line && takesText(line) && !line->isReadOnly() && line->echoMode() == QLineEdit::Normal) {
            // Like the two insertions below, this replaces any selected text.
            line->insert(text);
            return true;
        }
        if (auto* edit = qobject_cast<QTextEdit*>(view); edit && takesText(edit) && !edit->isReadOnly()) {
            edit->insertPlainText(text);
            return true;
        }
        if (auto* plain = qobject_cast<QPlainTextEdit*>(view); plain && takesText(plain) && !plain->isReadOnly()) {
            plain->insertPlainText(text);
            return true;
        }
        // Tells the caller that nothing was inserted: the object is unsupported, hidden, disabled
        // or read-only.
        return false;
    };
}
