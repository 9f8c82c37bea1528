#pragma once

#include "keyboard/keyboardsession.h"
#include "prediction/suggestionrow.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <utility>

class SuggestionChipView;

// One chip of the suggestion row.
struct SuggestionChipItem
{
    enum class Kind { correction, insert, word };
    Kind kind = Kind::word;
    ChipCorrection correction;
    TextInsert insert;
    QString word;
    friend bool operator==(const SuggestionChipItem&, const SuggestionChipItem&) = default;
};

// Every correction, then every insert, then as many words as fill the row to nine chips.
[[nodiscard]] QList<SuggestionChipItem> composeSuggestionRow(const SuggestionOffer& offer);
inline constexpr int suggestionRowCapacity = int(SuggestionRow::capacity);

// The row of suggestion chips above the keys: corrections, inserts and predicted words in one
// sideways-scrolling line, or an inert "—" chip when there is nothing to offer.
class PredictionRowView : public QScrollArea
{
    Q_OBJECT
public:
    explicit PredictionRowView(KeyboardSession& session, QWidget* parent = nullptr);
    ~PredictionRowView() override;

    void setChromeScale(double scale);
    [[nodiscard]] double chromeScale() const { return m_chromeScale; }

    // Rebuilds the chips from the session's current suggestions.
    void reload();

    [[nodiscard]] const QList<SuggestionChipView*>& chips() const { return m_chips; }
    [[nodiscard]] bool showsPlaceholder() const;
    [[nodiscard]] QString hoveredSuggestion() const { return m_hoveredSuggestion; }
    // The row's natural height at the current scale.
    [[nodiscard]] int rowHeight() const;

    [[nodiscard]] QFont chipFont() const;
    // The chip font's metrics, measured again only when the font changes (the row is laid
    // out after every key).
    [[nodiscard]] const QFontMetricsF& chipMetrics() const;
    // `text` shaped as one unwrapped line in `font`. The chips' words come back key after key
    // as a word is typed, so shaped texts are kept for the row (a hundred or so at most, for one
    // font and direction at a time).
    [[nodiscard]] std::shared_ptr<const QTextLayout> shapedText(const QString& text, const QFont& font,
                                                                Qt::LayoutDirection direction) const;

    // Hover bookkeeping of the chips: an exit clears only the chip's own key, so a late exit
    // of one chip never clears its neighbour's hover.
    void chipEntered(const QString& hoverKey);
    void chipLeft(const QString& hoverKey);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void relayout();

    KeyboardSession& m_session;
    QWidget* m_strip;
    QWidget* m_placeholder = nullptr;
    QList<SuggestionChipView*> m_chips;
    double m_chromeScale = 1.0;
    QString m_hoveredSuggestion;
    mutable std::optional<std::pair<QFont, QFontMetricsF>> m_metrics;
    struct Shaped
    {
        QFont font;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QHash<QString, std::shared_ptr<const QTextLayout>> texts;
    };
    mutable Shaped m_shaped;
};
