/*
 * Builds a settings page for the colour theme, typeface, opacity and idle dimming, together with
 * the painted widgets it needs and a collapsible section that the accessibility page uses too. The
 * constructor creates the controls and registers onRefresh callbacks that reread preferences() and
 * restyle, show or enable widgets to match. Clicking a theme card goes through chooseTheme, which
 * stores the choice, announces it and refreshes the page. Cards are kept in the order of
 * allCases<ThemePreset>(), and the lookup of a card by preset depends on that order. A colour well
 * holds a binding and not a colour, so its painting, its description and its dialog's starting
 * colour come from the same stored value.
 */
#include "hub/settings/appearancepanelview.h"

#include "hub/kit/hubchunky.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "settings/designtokens.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The strip of a theme card: the panel surface with the surface, accent and ink swatches.
class ThemePreview : public QWidget
{
public:
    // The height is 30: a swatch of 14 with 8 above and 8 below, the same numbers paintEvent uses
    // to place the swatches.
    explicit ThemePreview(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(8 + 14 + 8); }
    // Shares its name with QWidget::setPalette, which is not virtual and takes a QPalette. The
    // call has to go through a ThemePreview pointer to reach this one.
    void setPalette(const DesignTokens::ThemePalette& palette)
    {
        m_palette = palette;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath strip;
        // The outline is 2 wide and centred on the path, so an inset of 1 keeps its outer half
        // inside the widget.
        strip.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
        painter.fillPath(strip, m_palette.panelSurface);
        painter.setPen(QPen(HubDesignTokens::ink(), 2));
        painter.drawPath(strip);
        // Three swatches of 14 and two gaps of 4 make 50. In a strip 100 wide the swatches start
        // at 25, 43 and 61 and the last ends at 75, leaving 25 on both sides.
        const double total = 3 * 14 + 2 * 4;
        double x = (width() - total) / 2;
        // The first swatch has the same colour as the strip behind it, so its outline is what
        // makes it visible.
        for (const QColor& colour : {m_palette.panelSurface, m_palette.accent, m_palette.ink}) {
            QPainterPath swatch;
            // The square is 12.5 wide and inset by 0.75, half the 1.5 pen. With the outline it
            // fills exactly 14, the width the spacing counts on.
            swatch.addRoundedRect(QRectF(x + 0.75, 8 + 0.75, 12.5, 12.5), 3, 3);
            painter.fillPath(swatch, colour);
            painter.setPen(QPen(HubDesignTokens::ink(), 1.5));
            painter.drawPath(swatch);
            x += 14 + 4;
        }
    }

private:
    DesignTokens::ThemePalette m_palette;
};

// The raised card of the custom colours: fill, ink border and an ink copy 3 right and down.
class CustomColorsCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keeps 3 free at the right and bottom for the shadow. In a widget of 200 by 100 the card
        // covers 197 by 97, and the shifted copy ends exactly at 200 by 100.
        const QRectF card = QRectF(rect()).adjusted(0, 0, -3, -3);
        // The shadow goes first so that the card painted over it leaves just the right and bottom
        // edges showing.
        QPainterPath shadow;
        shadow.addRoundedRect(card.translated(3, 3), 12, 12);
        painter.fillPath(shadow, HubDesignTokens::ink());
        QPainterPath shape;
        // The inset of 1.25 is half the border's 2.5, so the border stays within the card's
        // rectangle.
        shape.addRoundedRect(card.adjusted(1.25, 1.25, -1.25, -1.25), 12, 12);
        painter.fillPath(shape, HubDesignTokens::settingsGroupFill());
        painter.setPen(QPen(HubDesignTokens::ink(), 2.5));
        painter.drawPath(shape);
    }
};

QLabel* valueLabelStyle(QLabel* label)
{
    styleHubLabel(label, 10, QFont::Normal, HubDesignTokens::ink3(), HubFontDesign::monospaced);
    return label;
}

} // namespace

// The label becomes the button text, but paintEvent does not draw it. It serves as the accessible
// name, and openChooser uses that name as the dialog title.
SettingsColorWell::SettingsColorWell(const QString& label, SettingBinding<QColor> binding, QWidget* parent)
    : QPushButton(label, parent), m_binding(std::move(binding))
{
    setAccessibleName(label);
    setFixedSize(44, 24);
    connect(this, &QPushButton::clicked, this, &SettingsColorWell::openChooser);
}

// Writes through the binding first and then refreshes, so the well shows what the binding returns
// and not simply the argument.
void SettingsColorWell::choose(const QColor& colour)
{
    m_binding.set(colour);
    refresh();
}

void SettingsColorWell::refresh()
{
    // The swatch is colour alone, so its value is also given as text. QColor::name() has the form
    // #rrggbb, for example #ff0000 for pure red.
    setAccessibleDescription(m_binding.get().name());
    update();
}

void SettingsColorWell::openChooser()
{
    auto* dialog = new QColorDialog(m_binding.get(), this);
    // A new dialog is made for each click. Without this attribute closed dialogs would pile up as
    // children of the well until it was destroyed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Limits the choice to opaque colours, in line with the description, which has no alpha part.
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    dialog->setWindowTitle(accessibleName());
    // Fires while the user is still trying colours, so each change is written through the binding
    // at once and not just on acceptance.
    connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& colour) { choose(colour); });
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& colour) { choose(colour); });
    // open() returns immediately, with the dialog still showing. That is why the dialog lives on
    // the heap and reports through signals.
    dialog->open();
}

// Replaces the button's own painting completely, as the base method is not called. The colour is
// read from the binding at each paint, so update() is enough to show a change.
void SettingsColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    painter.fillPath(shape, m_binding.get());
    painter.setPen(QPen(HubDesignTokens::ink(), 1.5));
    painter.drawPath(shape);
}

// toggleOut is written without a check and must point to a valid variable. The button handed back
// is a child of the returned box, so the caller's pointer lasts as long as that box.
QWidget* settingsDisclosure(const QString& title, QWidget* content, QAbstractButton** toggleOut, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);
    auto* toggle = new QPushButton(QStringLiteral("▸ ") + title, box);
    toggle->setFlat(true);
    toggle->setCheckable(true);
    // Leaves out the arrow, which is part of the visible text and would otherwise be included in
    // the accessible name.
    toggle->setAccessibleName(title);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setFont(hubFont(13, QFont::Medium));
    toggle->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 0; color: %1; }")
                              .arg(HubDesignTokens::ink().name()));
    layout->addWidget(toggle, 0, Qt::AlignLeft);
    layout->addWidget(content);
    // Matches the unchecked toggle, since no toggled signal is sent for the starting state. An
    // explicit hide also keeps the content hidden when its parent is shown.
    content->setVisible(false);
    // The title is captured because setText replaces the whole text, arrow and title together.
    // Using box as the context ends the connection when the box is destroyed.
    QObject::connect(toggle, &QAbstractButton::toggled, box, [toggle, content, title](bool open) {
        toggle->setText((open ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + title);
        content->setVisible(open);
    });
    *toggleOut = toggle;
    return box;
}

AppearancePanelView::AppearancePanelView(HubSession& session, SettingsServices& services, QWidget* parent)
    : SettingsPage(session, services, parent)
{
    const SettingsBindings b = bindings();

    column()->addWidget(new HubGroupLabel(QStringLiteral("Color theme")));
    auto* grid = new QWidget(this);
    auto* gridLayout = new QGridLayout(grid);
    // The 4 at the right and bottom equals the depth given to a selected card below, the larger of
    // the two depths.
    gridLayout->setContentsMargins(0, 0, 4, 4);
    gridLayout->setHorizontalSpacing(14);
    gridLayout->setVerticalSpacing(14);
    // Equal stretch factors share spare width evenly between the two columns.
    gridLayout->setColumnStretch(0, 1);
    gridLayout->setColumnStretch(1, 1);
    const auto presets = allCases<ThemePreset>();
    for (qsizetype i = 0; i < qsizetype(presets.size()); ++i) {
        // A copy for the lambdas below to capture by value, as they run long after the loop has
        // moved on.
        const ThemePreset preset = presets[i];
        auto* card = new HubChunkyCardButton(HubDesignTokens::surface(), 12, 3, grid);
        // Built from the raw value and not the display name, so rewording a theme's title leaves
        // the object name alone.
        card->setObjectName(QStringLiteral("theme-") + toRaw(preset));
        card->setAccessibleName(displayName(preset));
        card->contentLayout()->setContentsMargins(10, 10, 10, 10);
        card->contentLayout()->setSpacing(6);
        auto* preview = new ThemePreview;
        card->addContent(preview);
        auto* nameRow = new QWidget;
        auto* nameLayout = new QHBoxLayout(nameRow);
        nameLayout->setContentsMargins(0, 0, 0, 0);
        nameLayout->setSpacing(4);
        auto* name = new QLabel(displayName(preset));
        auto* check = new QLabel(QStringLiteral("✓"));
        styleHubLabel(check, 10, QFont::Black, HubDesignTokens::ink());
        nameLayout->addWidget(name);
        nameLayout->addStretch(1);
        nameLayout->addWidget(check);
        card->addContent(nameRow);
        connect(card, &QAbstractButton::clicked, this, [this, preset] { chooseTheme(preset); });
        // Each card has its own callback and compares its preset with the stored one. On a refresh
        // the newly chosen card is therefore marked and the earlier one returns to plain, with no
        // record of which was selected before.
        onRefresh([this, card, preview, name, check, preset] {
            const bool selected = preferences().themePreset() == preset;
            // Takes a copy of the current style, changes fill and depth, and puts it back, so the
            // other style settings survive.
            HubChunkyStyle style = card->surface()->style();
            style.fill = selected ? HubDesignTokens::lime() : HubDesignTokens::surface();
            style.depth = selected ? 4 : 3;
            card->surface()->setStyle(style);
            // setChecked has no effect on a button that is not checkable, so this must come first.
            // A checkable Qt button also flips on a click, so clicking the selected card would
            // leave it unchecked if the refresh in chooseTheme did not set the state again.
            card->setCheckable(true);
            card->setChecked(selected);
            // The palette is looked up with the preferences as well as the preset, so the preview
            // is renewed on refresh and not set once at creation.
            preview->setPalette(DesignTokens::palette(preset, preferences()));
            styleHubLabel(name, 11, selected ? QFont::Bold : QFont::Normal, HubDesignTokens::ink(),
                          HubFontDesign::monospaced);
            check->setVisible(selected);
        });
        // Fills the two columns row by row: index 3 gives row 3 / 2 = 1 and column 3 % 2 = 1.
        gridLayout->addWidget(card, int(i / 2), int(i % 2));
        // Must stay in loop order, because themeCard finds a card by the index of its preset.
        m_cards.append(card);
    }
    column()->addWidget(grid);

    // The custom colours.
    m_customEditor = new CustomColorsCard(this);
    m_customEditor->setObjectName(QStringLiteral("custom-colors"));
    auto* editorLayout = new QVBoxLayout(m_customEditor);
    // The right and bottom margins are 15, which is 12 plus the 3 that the card leaves for its
    // shadow. The content thus sits 12 from the card's edge on all sides.
    editorLayout->setContentsMargins(12, 12, 15, 15);
    editorLayout->setSpacing(10);
    auto* editorTitle = new QLabel(QStringLiteral("Custom colors"));
    styleHubLabel(editorTitle, 12, QFont::Medium, HubDesignTokens::ink2());
    editorLayout->addWidget(editorTitle);
    const QList<QPair<QString, SettingBinding<QColor>>> wells{
        {QStringLiteral("Panel"), b.customPanelColorBinding()},
        {QStringLiteral("Key"), b.customKeyColorBinding()},
        {QStringLiteral("Text"), b.customInkColorBinding()},
        {QStringLiteral("Accent"), b.customAccentColorBinding()},
    };
    // One label serves as accessible name, visible text and, in lower case, object name: "Panel"
    // gives "color-panel".
    for (const auto& [label, binding] : wells) {
        auto* line = new QWidget;
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        auto* well = new SettingsColorWell(label, binding, line);
        well->setObjectName(QStringLiteral("color-") + label.toLower());
        auto* text = new QLabel(label);
        styleHubLabel(text, 12, QFont::Normal, HubDesignTokens::ink());
        lineLayout->addWidget(well);
        lineLayout->addWidget(text);
        lineLayout->addStretch(1);
        editorLayout->addWidget(line);
        // The stored colours can change by other means than this well, so it also takes part in
        // the page's refresh.
        onRefresh([well] { well->refresh(); });
    }
    column()->addWidget(m_customEditor);
    // Choosing a theme ends in refresh(), which makes the editor appear for the custom preset and
    // disappear for the others.
    onRefresh([this] { m_customEditor->setVisible(preferences().themePreset() == ThemePreset::custom); });

    // Typeface.
    column()->addWidget(new HubGroupLabel(QStringLiteral("Typeface")));
    auto* typeface = boundMenu<KeyboardTypeface>(
        this,
        fixedItems<KeyboardTypeface>({{QStringLiteral("Sans"), KeyboardTypeface::sfPro},
                                      {QStringLiteral("Rounded"), KeyboardTypeface::sfRounded},
                                      {QStringLiteral("Mono"), KeyboardTypeface::sfMono},
                                      {QStringLiteral("Serif"), KeyboardTypeface::newYork},
                                      {QStringLiteral("Geometric"), KeyboardTypeface::avenirNext}}),
        b.prefBinding(&UserPreferences::keyboardTypeface, &UserPreferences::setKeyboardTypeface), 140,
        QStringLiteral("Key label font"));
    typeface->setObjectName(QStringLiteral("keyboardTypeface"));
    // From 0.85 to 1.4 in steps of 0.05 is 11 steps.
    const BoundSlider scale = boundSlider(
        this, b.prefBinding(&UserPreferences::themeFontScale, &UserPreferences::setThemeFontScale), 0.85, 1.4, 0.05,
        120, [this] { return SettingsFormat::factor(preferences().themeFontScale()); }, 44, QStringLiteral("Font scale"));
    scale.slider->setObjectName(QStringLiteral("themeFontScale"));
    column()->addWidget(settingsGroup(
        {new HubSettingRow(QStringLiteral("Key label font"), QStringLiteral("Keys, chips, and AI chrome"), std::nullopt,
                           typeface),
         new HubSettingRow(QStringLiteral("Font scale"), std::nullopt, std::nullopt, scale.widget)}));

    // Panel.
    column()->addWidget(new HubGroupLabel(QStringLiteral("Panel")));
    // The range starts at 0.05 and not at 0, so this slider cannot make the keyboard fully
    // transparent. The two dimming sliders below start at the same value.
    const BoundSlider opacity = boundSlider(
        this, b.panelOpacityBinding(), 0.05, 1.0, 0.01, 120,
        [this] { return SettingsFormat::percent(preferences().panelOpacity()); }, 40, QStringLiteral("Global opacity"));
    opacity.slider->setObjectName(QStringLiteral("panelOpacity"));
    const BoundSlider puck = boundSlider(
        this, b.prefBinding(&UserPreferences::puckSize, &UserPreferences::setPuckSize), 44, 96, 1, 120,
        [this] { return SettingsFormat::whole(preferences().puckSize(), QStringLiteral("pt")); }, 44,
        QStringLiteral("Puck size"));
    puck.slider->setObjectName(QStringLiteral("puckSize"));
    column()->addWidget(settingsGroup(
        {new HubSettingRow(QStringLiteral("Global opacity"), QStringLiteral("Whole keyboard as one layer"), std::nullopt,
                           opacity.widget),
         new HubSettingRow(QStringLiteral("Puck size"), QStringLiteral("Minimized pill diameter"), std::nullopt,
                           puck.widget)}));

    // Idle dimming.
    column()->addWidget(new HubGroupLabel(QStringLiteral("Idle dimming")));
    auto* dimKeyboard = boundToggle(
        this, b.prefBinding(&UserPreferences::panelIdleDimmingEnabled, &UserPreferences::setPanelIdleDimmingEnabled),
        QStringLiteral("Dim keyboard when idle"));
    dimKeyboard->setObjectName(QStringLiteral("panelIdleDimmingEnabled"));
    const BoundSlider dimOpacity = boundSlider(
        this, b.panelIdleDimOpacityBinding(), 0.05, 1.0, 0.01, 120,
        [this] { return SettingsFormat::percent(preferences().panelIdleDimOpacity()); }, 40,
        QStringLiteral("Keyboard dim opacity"));
    dimOpacity.slider->setObjectName(QStringLiteral("panelIdleDimOpacity"));
    auto* fade = boundToggle(
        this, b.prefBinding(&UserPreferences::idleDimGradualFadeEnabled, &UserPreferences::setIdleDimGradualFadeEnabled),
        QStringLiteral("Gradual fade"));
    fade->setObjectName(QStringLiteral("idleDimGradualFadeEnabled"));
    auto* dimPuck = boundToggle(
        this, b.prefBinding(&UserPreferences::puckIdleDimmingEnabled, &UserPreferences::setPuckIdleDimmingEnabled),
        QStringLiteral("Dim puck when idle"));
    dimPuck->setObjectName(QStringLiteral("puckIdleDimmingEnabled"));
    const BoundSlider puckOpacity = boundSlider(
        this, b.prefBinding(&UserPreferences::puckIdleDimOpacity, &UserPreferences::setPuckIdleDimOpacity), 0.05, 1.0,
        0.01, 120, [this] { return SettingsFormat::percent(preferences().puckIdleDimOpacity()); }, 40,
        QStringLiteral("Puck dim opacity"));
    puckOpacity.slider->setObjectName(QStringLiteral("puckIdleDimOpacity"));
    // Plain pointers are copied out for the callback, since the BoundSlider variables end with the
    // constructor while the sliders live on.
    QSlider* dimSlider = dimOpacity.slider;
    QSlider* puckSlider = puckOpacity.slider;
    // The keyboard switch governs both its opacity and the gradual fade, while the puck switch
    // governs just its own slider. Disabling a control leaves its stored value alone, so it is
    // still there when dimming is turned back on.
    onRefresh([this, dimSlider, fade, puckSlider] {
        dimSlider->setEnabled(preferences().panelIdleDimmingEnabled());
        fade->setEnabled(preferences().panelIdleDimmingEnabled());
        puckSlider->setEnabled(preferences().puckIdleDimmingEnabled());
    });
    column()->addWidget(settingsGroup(
        {new HubSettingRow(QStringLiteral("Dim keyboard when idle"), QStringLiteral("When the pointer leaves the panel"),
                           std::nullopt, dimKeyboard),
         new HubSettingRow(QStringLiteral("Keyboard dim opacity"), std::nullopt, std::nullopt, dimOpacity.widget),
         new HubSettingRow(QStringLiteral("Gradual fade"), QStringLiteral("Ease-out when dimming"), std::nullopt, fade),
         new HubSettingRow(QStringLiteral("Dim puck when idle"), QStringLiteral("Separate from the main keyboard"),
                           std::nullopt, dimPuck),
         new HubSettingRow(QStringLiteral("Puck dim opacity"), std::nullopt, std::nullopt, puckOpacity.widget)}));

    // Advanced.
    auto* premium = boundToggle(this, b.luxuryThemeEnabledBinding(), QStringLiteral("Enable premium themes"));
    premium->setObjectName(QStringLiteral("luxuryThemeEnabled"));
    // Kept in a member and also handed to settingsDisclosure, which hides it until the section is
    // opened.
    m_advancedContent = settingsGroup({new HubSettingRow(QStringLiteral("Enable premium themes"),
                                                         QStringLiteral("Presets and custom palette"), std::nullopt,
                                                         premium)});
    // Sets m_advancedButton, which advancedExpanded and setAdvancedExpanded dereference without a
    // check.
    column()->addWidget(settingsDisclosure(QStringLiteral("Advanced"), m_advancedContent, &m_advancedButton, this));
}

void AppearancePanelView::chooseTheme(ThemePreset preset)
{
    UserPreferences& prefs = preferences();
    // Picking any card turns this setting on, even if its switch under "Advanced" was off. Both
    // values are changed before the single persist(), so they are saved together.
    prefs.setLuxuryThemeEnabled(true);
    prefs.setThemePreset(preset);
    prefs.persist();
    // Announced after both values are set and persisted, so code that reacts by reading the
    // preferences finds the new theme. The refresh that follows brings this page's own cards and
    // editor up to date.
    session().bindingsSession().announceChange();
    refresh();
}

// Turns the preset into its index in allCases and takes the card at that index. A preset that is
// not listed gives nullptr, and value() also gives a null pointer if the index lies beyond the
// cards.
HubChunkyCardButton* AppearancePanelView::themeCard(ThemePreset preset) const
{
    const auto presets = allCases<ThemePreset>();
    for (qsizetype i = 0; i < qsizetype(presets.size()); ++i)
        if (presets[i] == preset)
            return m_cards.value(i);
    return nullptr;
}

bool AppearancePanelView::advancedExpanded() const
{
    // The toggle is the sole record of whether the section is open.
    return m_advancedButton->isChecked();
}

void AppearancePanelView::setAdvancedExpanded(bool expanded)
{
    // Showing the content is left to the toggled handler in settingsDisclosure, so this has the
    // same effect as a click that changes the state.
    m_advancedButton->setChecked(expanded);
}
