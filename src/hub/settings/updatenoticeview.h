#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class AppUpdater;
class QLabel;
class QPushButton;

// The card above the hub's page that offers an available update or restarts into a downloaded
// one, with a close button that hides it until the next version. It takes no space while
// there is nothing to show, and follows the updater's state and dismissed version.
class UpdateNoticeView : public QWidget
{
    Q_OBJECT
public:
    struct Card
    {
        QString title;
        QString detail;
        QString button;
        QString hideHelp;
        std::function<void()> action;
    };

    explicit UpdateNoticeView(AppUpdater& updates, QWidget* parent = nullptr);

    // What is shown now; none when nothing is.
    [[nodiscard]] std::optional<Card> card() const;
    [[nodiscard]] QPushButton* actionButton() const { return m_action; }
    [[nodiscard]] QPushButton* closeButton() const { return m_close; }
    [[nodiscard]] QLabel* titleLabel() const { return m_title; }
    [[nodiscard]] QLabel* detailLabel() const { return m_detail; }
    // The detail's lines as painted: two at most, the second cut with an ellipsis when the
    // text is longer.
    [[nodiscard]] QStringList detailLines() const;
    // The close button's action.
    void dismiss();

private:
    void refresh();

    AppUpdater& m_updates;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_action = nullptr;
    QPushButton* m_close = nullptr;
};
