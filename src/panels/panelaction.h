#pragma once

#include "panels/keychord.h"
#include "panels/panelenums.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <variant>

// What a custom key does when it fires: one of eleven cases, eight of them with a payload.
namespace PanelActions {

// Does nothing: a new key, and an action that could not be read.
struct None
{
    friend bool operator==(const None&, const None&) = default;
};
struct EnterText
{
    QString text;
    friend bool operator==(const EnterText&, const EnterText&) = default;
};
// Presses the chords one after the other.
struct PressKeys
{
    QList<KeyChord> chords;
    friend bool operator==(const PressKeys&, const PressKeys&) = default;
};
struct Scroll
{
    ScrollDirection direction = ScrollDirection::down;
    ScrollAmount amount = ScrollAmount::small;
    friend bool operator==(const Scroll&, const Scroll&) = default;
};
struct OpenApp
{
    QString bundleID;
    friend bool operator==(const OpenApp&, const OpenApp&) = default;
};
// Runs the user's shortcut of that name.
struct RunShortcut
{
    QString name;
    friend bool operator==(const RunShortcut&, const RunShortcut&) = default;
};
struct SendSystemEvent
{
    SystemEvent event = SystemEvent::playPause;
    friend bool operator==(const SendSystemEvent&, const SendSystemEvent&) = default;
};
// Opens the floating panel of that id; a panel that does not exist is simply not found.
struct OpenPanel
{
    QUuid panelID;
    friend bool operator==(const OpenPanel&, const OpenPanel&) = default;
};
struct ToggleModifier
{
    PanelModifier modifier = PanelModifier::shift;
    friend bool operator==(const ToggleModifier&, const ToggleModifier&) = default;
};
struct OpenPanelEditor
{
    friend bool operator==(const OpenPanelEditor&, const OpenPanelEditor&) = default;
};
// Returns to the previous panel page.
struct GoBack
{
    friend bool operator==(const GoBack&, const GoBack&) = default;
};

} // namespace PanelActions

// Default-constructed, an action is `none`.
using PanelAction = std::variant<PanelActions::None, PanelActions::EnterText, PanelActions::PressKeys,
                                 PanelActions::Scroll, PanelActions::OpenApp, PanelActions::RunShortcut,
                                 PanelActions::SendSystemEvent, PanelActions::OpenPanel,
                                 PanelActions::ToggleModifier, PanelActions::OpenPanelEditor, PanelActions::GoBack>;

namespace PanelActions {
// The case name as the panels file writes it under "type" ("enterText", "openPanelEditor").
[[nodiscard]] QString typeName(const PanelAction& action);
} // namespace PanelActions
