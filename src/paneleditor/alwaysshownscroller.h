#pragma once

#include <QScrollArea>

// A vertical scroll area whose scroll bar is always drawn, never overlaid or hidden, so the
// column shows at once that it scrolls. The policy is put back if anything changes it.
class AlwaysShownScroller : public QScrollArea
{
    Q_OBJECT
public:
    explicit AlwaysShownScroller(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void applyRule();
};
