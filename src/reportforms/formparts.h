#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// Pieces both report forms are built from.
namespace FormParts {

// The system font at `size` design points.
[[nodiscard]] QFont systemFont(double size);
// A label in the system font of `size`, secondary style when `secondary`.
[[nodiscard]] QLabel* label(const QString& text, double size, bool secondary, QWidget* parent);
// A multi-line editor in the system font of size 13, outlined by a rounded 1-point line.
[[nodiscard]] QPlainTextEdit* editor(int minimumHeight, const QString& objectName, QWidget* parent);
[[nodiscard]] QPushButton* button(const QString& text, const QString& objectName, QWidget* parent);
// Shows `text` in the editor unless it already holds it (the cursor stays where it is).
void syncText(QPlainTextEdit* editor, const QString& text);

} // namespace FormParts
