/*
 * Stacks a caption above an optional control and makes the caption the control's accessible name
 * if it has none.
 */
#include "paneleditor/inspectorfield.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"

#include <QLabel>
#include <QVBoxLayout>

InspectorField::InspectorField(const QString& label, QWidget* content, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_label = new QLabel(shownLabel(label), this);
    m_label->setTextFormat(Qt::PlainText);
    styleHubLabel(m_label, 13, QFont::Normal, HubDesignTokens::ink2());
    layout->addWidget(m_label);
    if (content) {
        // Adding the control to the layout makes this field its parent, so it is deleted with the
        // field.
        layout->addWidget(content);
        // A name set earlier by the caller wins; otherwise the label is used without the added
        // colon.
        if (content->accessibleName().isEmpty())
            content->setAccessibleName(label);
    }
}

QString InspectorField::shownLabel(const QString& label)
{
    // "Name" becomes "Name:", while "Name:" and "Repeat?" stay unchanged.
    if (label.endsWith(u':') || label.endsWith(u'?'))
        return label;
    return label + u':';
}
