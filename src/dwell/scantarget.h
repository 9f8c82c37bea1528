#pragma once

#include <QString>
#include <QUuid>

#include <variant>

// A header control of the floating panel page, as a scan item.
struct FloatingControl
{
    // A row of the panel list: opens that floating panel.
    struct OpenPanel
    {
        QUuid id;
        friend bool operator==(const OpenPanel&, const OpenPanel&) = default;
    };
    // Goes back one page.
    struct Back
    {
        friend bool operator==(const Back&, const Back&) = default;
    };
    // Closes the panels and returns to the keyboard.
    struct Keyboard
    {
        friend bool operator==(const Keyboard&, const Keyboard&) = default;
    };

    std::variant<OpenPanel, Back, Keyboard> kind;

    [[nodiscard]] static FloatingControl openPanel(const QUuid& id) { return {OpenPanel{id}}; }
    [[nodiscard]] static FloatingControl back() { return {Back{}}; }
    [[nodiscard]] static FloatingControl keyboard() { return {Keyboard{}}; }

    friend bool operator==(const FloatingControl&, const FloatingControl&) = default;
};

// One item switch scanning can select in the keyboard window.
struct ScanTarget
{
    // The chip at this index of the suggestion row.
    struct Suggestion
    {
        qint64 index = 0;
        friend bool operator==(const Suggestion&, const Suggestion&) = default;
    };
    // A chip of the chip row's toolbar: "ai-dictate", "ai-emoji", "ai-panels".
    struct Toolbar
    {
        QString id;
        friend bool operator==(const Toolbar&, const Toolbar&) = default;
    };
    // The key at this row and column of the active letter layout's rows.
    struct Key
    {
        qint64 row = 0;
        qint64 column = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    // A custom key (a panel button).
    struct CustomKey
    {
        QUuid id;
        friend bool operator==(const CustomKey&, const CustomKey&) = default;
    };
    // Stops scanning; no control of the window stands for it.
    struct Escape
    {
        friend bool operator==(const Escape&, const Escape&) = default;
    };

    std::variant<Suggestion, Toolbar, Key, CustomKey, FloatingControl, Escape> kind;

    [[nodiscard]] static ScanTarget suggestion(qint64 index) { return {Suggestion{index}}; }
    [[nodiscard]] static ScanTarget toolbar(const QString& id) { return {Toolbar{id}}; }
    [[nodiscard]] static ScanTarget key(qint64 row, qint64 column) { return {Key{row, column}}; }
    [[nodiscard]] static ScanTarget customKey(const QUuid& id) { return {CustomKey{id}}; }
    [[nodiscard]] static ScanTarget floatingControl(const FloatingControl& control) { return {control}; }
    [[nodiscard]] static ScanTarget escape() { return {Escape{}}; }

    friend bool operator==(const ScanTarget&, const ScanTarget&) = default;
};
