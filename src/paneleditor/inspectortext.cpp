#include "paneleditor/inspectortext.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>

#include <algorithm>

namespace {

// The caret after the text changes from `shown` to `stored`: at the end when it was there (a
// first fill, an undo), else moved back by what the refused edit added, so it lands where that
// edit began.
int keptCaret(int caret, qsizetype shownLength, qsizetype storedLength)
{
    if (caret >= shownLength)
        return int(storedLength);
    const qsizetype moved = caret - std::max<qsizetype>(0, shownLength - storedLength);
    return int(std::clamp<qsizetype>(moved, 0, storedLength));
}

} // namespace

namespace InspectorText {

void follow(QLineEdit* field, const QString& stored)
{
    if (field->text() == stored)
        return;
    const int caret = keptCaret(field->cursorPosition(), field->text().size(), stored.size());
    const QSignalBlocker block(field);
    field->setText(stored);
    field->setCursorPosition(caret);
}

void follow(QPlainTextEdit* editor, const QString& stored)
{
    if (editor->toPlainText() == stored)
        return;
    const int caret =
        keptCaret(editor->textCursor().position(), editor->toPlainText().size(), stored.size());
    const QSignalBlocker block(editor);
    editor->setPlainText(stored);
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(caret);
    editor->setTextCursor(cursor);
}

} // namespace InspectorText
