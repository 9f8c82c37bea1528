#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Places its children left to right in their natural sizes and starts a new row when the next
// child would not fit the width, like words in a paragraph. The first child of a row always
// stays on it, even when wider than the width (it overflows; it is never shrunk). Children of
// a row share its top edge. `spacing` is both the gap in a row and the gap between rows.
class FlowLayout : public QLayout
{
    Q_OBJECT
public:
    struct Arrangement
    {
        QSizeF size;
        QList<QRectF> frames;   // one per child, in child order
    };

    // The pure arrangement: with no width (open) every child lands on the first row and the
    // width is infinite; otherwise the width is the one given.
    [[nodiscard]] static Arrangement arrange(double spacing, std::optional<double> width, const QList<QSizeF>& sizes);

    explicit FlowLayout(double spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    [[nodiscard]] double flowSpacing() const { return m_spacing; }

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return int(m_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    // Qt needs a finite hint: the width of one row of every child.
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    [[nodiscard]] QList<QSizeF> childSizes() const;

    double m_spacing;
    QList<QLayoutItem*> m_items;
};
