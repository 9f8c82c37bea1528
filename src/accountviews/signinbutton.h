#pragma once

#include <QAbstractButton>
#include <QColor>

// The one button shape of the sign-in view: a symbol beside the title (15, semibold), the full
// width offered, at least 44 high, on a rounded fill of the tint. Prominent buttons take the
// accent colour with white text, the others a translucent gray with the ordinary text colour.
class SignInButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int minimumHeight = 44;

    SignInButton(const QString& title, const QString& symbol, bool prominent, QWidget* parent = nullptr);

    [[nodiscard]] bool isProminent() const { return m_prominent; }
    // The fill behind the label: the accent, or system gray at 0.35 opacity.
    [[nodiscard]] QColor tint() const;
    [[nodiscard]] QString symbol() const { return m_symbol; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_prominent;
};
