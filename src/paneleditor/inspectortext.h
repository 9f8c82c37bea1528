#pragma once

class QLineEdit;
class QPlainTextEdit;
class QString;

// Text fields of the inspector show what the model stores. Their edits go to the model as they
// are typed; when the model keeps another text (a refused edit, an undo), the field takes the
// stored text and the caret stays where the user's edit began.
namespace InspectorText {

void follow(QLineEdit* field, const QString& stored);
void follow(QPlainTextEdit* editor, const QString& stored);

} // namespace InspectorText
