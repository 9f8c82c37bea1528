#pragma once

#include "hub/settings/settingspage.h"
#include "settings/themepreset.h"

#include <QColor>
#include <QPushButton>

class HubChunkyCardButton;

// A colour well: a swatch button that opens the colour chooser (no opacity) and sets its
// binding with the chosen colour.
class SettingsColorWell : public QPushButton
{
    Q_OBJECT
public:
    SettingsColorWell(const QString& label, SettingBinding<QColor> binding, QWidget* parent = nullptr);
    // What a choice in the colour chooser does.
    void choose(const QColor& colour);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openChooser();
    SettingBinding<QColor> m_binding;
};

// The Appearance page: theme cards (with the custom colours while Custom is chosen),
// typeface and scale, opacity, puck size, idle dimming and, under "Advanced", premium themes.
class AppearancePanelView : public SettingsPage
{
    Q_OBJECT
public:
    AppearancePanelView(HubSession& session, SettingsServices& services, QWidget* parent = nullptr);

    // A theme card's action: premium on, the theme, persist, announce.
    void chooseTheme(ThemePreset preset);
    [[nodiscard]] HubChunkyCardButton* themeCard(ThemePreset preset) const;
    [[nodiscard]] QWidget* customColorEditor() const { return m_customEditor; }
    [[nodiscard]] bool advancedExpanded() const;
    void setAdvancedExpanded(bool expanded);

private:
    QList<HubChunkyCardButton*> m_cards;
    QWidget* m_customEditor = nullptr;
    QAbstractButton* m_advancedButton = nullptr;
    QWidget* m_advancedContent = nullptr;
};

// A disclosure: a title button with an arrow that shows or hides `content` below it.
QWidget* settingsDisclosure(const QString& title, QWidget* content, QAbstractButton** toggleOut, QWidget* parent);
