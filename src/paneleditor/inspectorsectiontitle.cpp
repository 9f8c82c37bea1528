/*
 * A heading label fixed to plain text, so markup characters in a title are shown literally.
 */
#include "paneleditor/inspectorsectiontitle.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"

InspectorSectionTitle::InspectorSectionTitle(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    styleHubLabel(this, 18, QFont::DemiBold, HubDesignTokens::ink());
    setAccessibleName(text);
    setTextFormat(Qt::PlainText);
}
