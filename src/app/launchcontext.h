#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What this launch was asked to do, from its command line: started at login by the autostart
// entry (`--login-item`), a desktop-entry action (`--action NAME`), and the links it was given
// to open (the desktop entry's %u). The instance channel carries the same data to a running
// instance, so both sides check it with the same rules.
struct LaunchContext
{
    static constexpr QStringView loginItemOption = u"--login-item";
    static constexpr QStringView actionOption = u"--action";
    // What the instance channel takes: a few links of bounded length.
    static constexpr int maxURLs = 8;
    static constexpr int maxURLLength = 8192;

    bool loginItem = false;
    std::optional<QString> action;
    QStringList urls;
    // Set when the command line could not be used; the text says why.
    std::optional<QString> error;

    // `arguments` without the program name. `knownActions` are the accepted action names.
    [[nodiscard]] static LaunchContext parse(const QStringList& arguments, const QStringList& knownActions);
    // The links the channel accepts from `urls`: at most maxURLs, each at most maxURLLength
    // characters; the rest is dropped.
    [[nodiscard]] static QStringList acceptedURLs(const QStringList& urls);
    [[nodiscard]] bool currentLaunchIsLoginItem() const { return loginItem; }
};
