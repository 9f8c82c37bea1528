#pragma once

#include "keyboard/keyboardsession.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

// Which notices the panel shows: at most one permission notice above the AI chips and the
// error line below them.
enum class PermissionNotice { none, accessibility, staleGrant, microphone };

struct NoticeSelection
{
    PermissionNotice permission = PermissionNotice::none;
    std::optional<QString> error; // trimmed
    friend bool operator==(const NoticeSelection&, const NoticeSelection&) = default;
};

[[nodiscard]] NoticeSelection selectNotices(const PermissionSnapshot& permissions, bool microphonePrimingDismissed,
                                            const QString& lastError);

// A notice card: icon, a title of at most two lines, an optional detail shown in a bubble while
// the pointer rests on the card, an optional dismiss button and a row of action buttons.
class PanelNoticeCard : public QWidget
{
    Q_OBJECT
public:
    struct Action
    {
        QString title;
        std::function<void()> run;
    };

    PanelNoticeCard(KeyboardSession& session, QString icon, QString title, std::optional<QString> detail,
                    std::function<void()> onDismiss, QList<Action> actions, QWidget* parent = nullptr);
    ~PanelNoticeCard() override;

    void setScales(double scale, double panelScale);

    [[nodiscard]] QString icon() const { return m_icon; }
    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] const std::optional<QString>& detail() const { return m_detail; }
    [[nodiscard]] bool hasDismissButton() const { return static_cast<bool>(m_onDismiss); }
    [[nodiscard]] bool showsInfoGlyph() const { return m_detail.has_value(); }
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    [[nodiscard]] QWidget* bubble() const { return m_bubble; }
    [[nodiscard]] QList<QPushButton*> actionButtons() const { return m_buttons; }
    [[nodiscard]] QWidget* dismissButton() const { return m_dismiss; }
    // The title as drawn: at most two lines, the second ending in "…" when it is cut.
    [[nodiscard]] QStringList shownTitleLines() const;
    // The bubble's width for a card of `cardWidth`.
    [[nodiscard]] static double bubbleWidth(double cardWidth, double panelScale);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }

    void setHovering(bool hovering);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct TitleLayout
    {
        QFont font;
        QStringList lines;
    };
    [[nodiscard]] QFont titleFont(double shrink = 1.0) const;
    [[nodiscard]] TitleLayout titleLayout(int width) const;
    [[nodiscard]] double headerHeight(int width) const;
    [[nodiscard]] QRectF titleRect(int width) const;
    void placeChildren();
    void placeBubble();

    KeyboardSession& m_session;
    QString m_icon;
    QString m_title;
    std::optional<QString> m_detail;
    std::function<void()> m_onDismiss;
    double m_scale = 1.0;
    double m_panelScale = 1.0;
    bool m_hovering = false;
    QWidget* m_dismiss = nullptr;
    QScrollArea* m_actionRow = nullptr;
    QList<QPushButton*> m_buttons;
    QPointer<QWidget> m_bubble;
};
