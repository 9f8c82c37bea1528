#pragma once

#include "settings/rawenum.h"

#include <QString>

#include <optional>

// How text should reach an application.
enum class InsertionMethod { standard, clipboardPaste, keystrokes };

// Ways of reading the focused field; the declaration order is the default read order.
enum class ReadStrategy { axValue, parameterizedString, selectedText };

enum class WriteStrategy { richPaste, axValue, selectedText, clipboardPaste };

enum class FocusSource { keyboardFocused, systemWide, frontmost, lastActivated };

template <>
struct RawEnumCases<ReadStrategy>
{
    static constexpr std::array cases{
        std::pair{ReadStrategy::axValue, u"axValue"},
        std::pair{ReadStrategy::parameterizedString, u"parameterizedString"},
        std::pair{ReadStrategy::selectedText, u"selectedText"},
    };
};

template <>
struct RawEnumCases<WriteStrategy>
{
    static constexpr std::array cases{
        std::pair{WriteStrategy::richPaste, u"richPaste"},
        std::pair{WriteStrategy::axValue, u"axValue"},
        std::pair{WriteStrategy::selectedText, u"selectedText"},
        std::pair{WriteStrategy::clipboardPaste, u"clipboardPaste"},
    };
};

template <>
struct RawEnumCases<FocusSource>
{
    static constexpr std::array cases{
        std::pair{FocusSource::keyboardFocused, u"keyboardFocused"},
        std::pair{FocusSource::systemWide, u"systemWide"},
        std::pair{FocusSource::frontmost, u"frontmost"},
        std::pair{FocusSource::lastActivated, u"lastActivated"},
    };
};

// How one application is treated: how text reaches it, whether it gets a space after typed
// punctuation, which read strategy to try first, and its name for people. The profiles are a
// fixed table keyed by bundle identifier; it is never stored.
struct AppProfile
{
    QString bundleID;   // as written in the table (mixed case kept)
    QString displayName;
    InsertionMethod insertionMethod = InsertionMethod::standard;
    bool punctuationTrailingSpace = true;
    std::optional<ReadStrategy> preferredReadStrategy;
    std::optional<WriteStrategy> preferredWriteStrategy;   // informational
    std::optional<FocusSource> focusSourceOverride;        // informational

    bool operator==(const AppProfile&) const = default;

    // The profile of an application: the exact identifier (any case), else the row with the
    // longest identifier that the given one extends by a further ".component"
    // ("com.microsoft.edgemac.beta" gets Edge). A Linux application id (desktop-entry id or
    // WM_CLASS, such as "google-chrome" or "code") is first translated by linuxAlias().
    [[nodiscard]] static std::optional<AppProfile> profile(const QString& bundleID);

    // The table's bundle identifier for a common Linux application id, or none. Any case; a
    // trailing ".desktop" is ignored.
    [[nodiscard]] static std::optional<QString> linuxAlias(const QString& linuxID);

    // A terminal emulator, by bundle identifier or Linux application id (any case). Terminals
    // on Linux paste with Control-Shift-V: their Control-V inserts the next key literally.
    [[nodiscard]] static bool isTerminal(const QString& bundleID);
};
