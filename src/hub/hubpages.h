#pragma once

#include "hub/hubdestination.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class HubSession;
class QWidget;

// An optional string shared by the shell and a page: the settings category a deep link or the
// privacy overlay asks for. The Settings page shows a pending category that names one when it
// appears and whenever changed() fires, then take()s it; a value that names no category stays.
class HubPendingValue : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const std::optional<QString>& value() const { return m_value; }
    void set(const std::optional<QString>& value)
    {
        if (m_value == value)
            return;
        m_value = value;
        Q_EMIT changed(m_value);
    }
    // Clears the value and returns what it held.
    std::optional<QString> take()
    {
        std::optional<QString> held = m_value;
        set(std::nullopt);
        return held;
    }

Q_SIGNALS:
    void changed(const std::optional<QString>& value);

private:
    std::optional<QString> m_value;
};

// What a page is built with.
struct HubPageContext
{
    HubSession& session;
    // The Transcripts tab a deep link asked for ("activity", "streak"); none otherwise.
    std::optional<QString> initialTab;
    // The settings category pending for the Settings page.
    HubPendingValue& pendingSettingsCategory;
};

using HubPageFactory = std::function<QWidget*(const HubPageContext&)>;

// The page builder of each selectable destination. The hub fills in the Dashboard; the
// content and settings pages are added by the code that provides them. A destination without
// a builder shows a card saying the page is not available.
class HubPageTable
{
public:
    // The hub's own pages (the Dashboard).
    [[nodiscard]] static HubPageTable standard();

    void set(HubDestination destination, HubPageFactory factory) { m_factories[destination] = std::move(factory); }
    [[nodiscard]] bool has(HubDestination destination) const { return m_factories.count(destination) > 0; }
    // Builds the page; never null.
    [[nodiscard]] QWidget* build(HubDestination destination, const HubPageContext& context) const;

    // Whether the page frame scrolls the page (every page but Settings, which scrolls itself).
    [[nodiscard]] static bool scrolls(HubDestination destination);

private:
    std::map<HubDestination, HubPageFactory> m_factories;
};
