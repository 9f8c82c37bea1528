#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// Why an edit of the panels was refused. The description is the text the editor shows in its
// status line.
enum class PanelEditError {
    buttonLimit,
    nameTooLong,
    textTooLong,
    notFound,
    panelLimit,
    cannotRemoveKeyboard,
    needsTwoKeys,
    needsThreeKeys,
    needsTwoItems,
};

// The editor's limits, which the edits check.
namespace PanelEditLimits {
inline constexpr qsizetype maxButtons = 120;        // keys on one panel
inline constexpr qsizetype maxPanels = 20;          // the keyboard strip included
inline constexpr int maxNameLength = 40;            // user-perceived characters
inline constexpr int maxTextLength = 4000;          // of a key's text, user-perceived characters
} // namespace PanelEditLimits

[[nodiscard]] QString description(PanelEditError error);

// Empty when the edit succeeded.
using PanelEditStatus = std::optional<PanelEditError>;

// What an edit that makes something (a key, a panel, copies) returns: the made thing, or why
// nothing was made.
template <typename T>
class PanelEditResult
{
public:
    PanelEditResult(T value) : m_state(std::move(value)) {}
    PanelEditResult(PanelEditError error) : m_state(error) {}

    [[nodiscard]] bool ok() const { return std::holds_alternative<T>(m_state); }
    [[nodiscard]] const T& value() const { return std::get<T>(m_state); }
    [[nodiscard]] PanelEditStatus error() const
    {
        if (const auto* e = std::get_if<PanelEditError>(&m_state))
            return *e;
        return std::nullopt;
    }

private:
    std::variant<T, PanelEditError> m_state;
};
