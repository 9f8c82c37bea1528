#pragma once

#include "keyboard/chrome/keyboardoptionsmenu.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class ChipButton;
class ChipHintBubble;
class ChromeSession;
class DictationChip;
class QHBoxLayout;
class QScrollArea;
class Timer;

// The action row of the keyboard panel: a scrolling strip of the AI text chips "reply",
// "rewrite", "shorten" and "fix", the tone chip, the emoji chip and (when panels are listed and
// the panels button is on) the panels chip, with the Dictate chip pinned at the right.
//
// A chip that cannot act yet explains why in a hint bubble under it that clears itself after
// 5 s; hovering Reply shows which copied message it would answer. The row keeps only hover and
// hint state; everything else is read from the session at each changed(). Dwell identifiers:
// "ai-" + chip id for the text chips, "ai-emoji", "ai-panels", "ai-dictate".
class AIChipRowView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds hintDuration{5};

    explicit AIChipRowView(ChromeSession& session, QWidget* parent = nullptr);
    ~AIChipRowView() override;

    // The panel's content scale (chip strip, hint) and chrome scale (dictation chip).
    void setScales(double panelScale, double chromeScale);

    [[nodiscard]] ChipButton* chip(const QString& id) const;
    [[nodiscard]] DictationChip* dictationChip() const { return m_dictation; }
    // Chip identifiers in strip order.
    [[nodiscard]] QStringList stripChipIDs() const;

    [[nodiscard]] const std::optional<QString>& hoveredChipID() const { return m_hoveredChipID; }
    [[nodiscard]] const std::optional<QString>& hintMessage() const { return m_hintMessage; }
    [[nodiscard]] const std::optional<QString>& hintChipID() const { return m_hintChipID; }
    // What the bubble shows now: the chip it hangs under and its text; none when hidden.
    struct ShownHint
    {
        QString chipID;
        QString message;
        QRect frame; // in the row's coordinates (it hangs below the row)
    };
    [[nodiscard]] std::optional<ShownHint> shownHint() const;

    // The Reply chip's help for the clipboard now.
    [[nodiscard]] QString replyHintText(bool ready) const;
    void showHint(const QString& message, const QString& chipID);
    void clearHint();

    // The tone menu's rows: the four tones, the stored one ticked.
    [[nodiscard]] QList<MenuEntry> toneMenuEntries() const;
    void presentToneMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void tapTextChip(const QString& id);
    void tapTone();
    void chipEntered(const QString& id);
    void chipLeft(const QString& id);
    void updateBubble();
    [[nodiscard]] bool busy() const;
    [[nodiscard]] bool replyReady() const;
    [[nodiscard]] QString helpText(const QString& id) const;
    [[nodiscard]] bool isInteractive(const QString& id) const;

    ChromeSession& m_session;
    double m_panelScale = 1;
    double m_chromeScale = 1;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_stripLayout = nullptr;
    // The row's and the strip's spacing as last set.
    std::optional<std::pair<int, int>> m_appliedSpacing;
    QHash<QString, ChipButton*> m_chips;
    DictationChip* m_dictation = nullptr;
    QPointer<ChipHintBubble> m_bubble;

    std::optional<QString> m_hoveredChipID;
    bool m_hoveredToneChip = false;
    std::optional<QString> m_hintMessage;
    std::optional<QString> m_hintChipID;
    std::unique_ptr<Timer> m_hintClear;
};
