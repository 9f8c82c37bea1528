/*
 * Creates the labels, editors and buttons of the report forms with shared fonts and colours, and
 * copies model text into an editor without needless writes. Widgets belong to the parent passed
 * in.
 */
#include "reportforms/formparts.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace FormParts {

QFont systemFont(double size)
{
    // Sizes are in the design's points, which are pixels at 1x, as the hub's fonts are.
    QFont font = QApplication::font();
    // Qt rejects pixel sizes of 0 or less, hence the floor: 0.4 rounds to 0 and becomes 1.
    font.setPixelSize(std::max(1, qRound(size)));
    return font;
}

namespace {

QColor secondaryColour(const QWidget* widget)
{
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(0.6f);
    return colour;
}

} // namespace

QLabel* label(const QString& text, double size, bool secondary, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(systemFont(size));
    l->setWordWrap(true);
    if (secondary) {
        QPalette palette = l->palette();
        // Computed once from the palette at creation.
        palette.setColor(QPalette::WindowText, secondaryColour(l));
        l->setPalette(palette);
    }
    return l;
}

QPlainTextEdit* editor(int minimumHeight, const QString& objectName, QWidget* parent)
{
    auto* e = new QPlainTextEdit(parent);
    e->setObjectName(objectName);
    e->setFont(systemFont(13));
    e->setMinimumHeight(minimumHeight);
    // Tab moves to the next field instead of inserting a tab character.
    e->setTabChangesFocus(true);
    const QColor line = secondaryColour(e);
    // Just the red, green and blue are used; the alpha is 77 of 255, about 30%.
    e->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(%1, %2, %3, 77); border-radius: 6px; padding: 4px; }")
                         .arg(line.red())
                         .arg(line.green())
                         .arg(line.blue()));
    return e;
}

QPushButton* button(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    // Inside a dialog, an auto-default button would take over as default on focus.
    b->setAutoDefault(false);
    return b;
}

void syncText(QPlainTextEdit* editor, const QString& text)
{
    if (editor->toPlainText() != text)
        editor->setPlainText(text);
}

} // namespace FormParts

