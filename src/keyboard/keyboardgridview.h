#pragma once

#include "keyboard/keyrepeater.h"
#include "settings/keyboardkey.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class KeyboardSession;
class KeyboardLayoutProvider;
class KeyView;

// The rows of keys in whatever space the parent gives: equal row heights, and in each row key
// widths in proportion to the keys' units after the gaps. Every key is a KeyView whose tap
// calls the session's handleKeyTap; the arrow-cluster key's cell is made by the cluster
// factory (the chrome's arrow keys) and stays empty without one.
class KeyboardGridView : public QWidget
{
    Q_OBJECT
public:
    using CellFactory = std::function<QWidget*(const KeyboardKey& key, int rowIndex, int columnIndex, QWidget* parent)>;

    // Without `rows`, the active layout's rows, read again on every layout change.
    KeyboardGridView(KeyboardSession& session, std::optional<QList<KeyRow>> rows = std::nullopt,
                     int rowIndexOffset = 0, QWidget* parent = nullptr);
    ~KeyboardGridView() override;

    void setPanelScale(double scale);
    [[nodiscard]] double panelScale() const { return m_panelScale; }
    void setArrowClusterFactory(CellFactory factory);
    void setRepeaterFactory(KeyRepeaterFactory factory);

    [[nodiscard]] const QList<KeyView*>& keyViews() const { return m_keyViews; }
    [[nodiscard]] KeyView* keyView(const QString& id) const;
    [[nodiscard]] QList<KeyRow> shownRows() const { return m_rows; }

    // Rebuilds the keys from the rows (the active layout's when none were given).
    void reload();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    KeyboardSession& m_session;
    std::optional<QList<KeyRow>> m_fixedRows;
    int m_rowIndexOffset;
    double m_panelScale = 1.0;
    std::unique_ptr<KeyboardLayoutProvider> m_layout;
    QList<KeyRow> m_rows;
    // One widget per key, row by row; arrow-cluster cells may be null.
    QList<QList<QWidget*>> m_cells;
    QList<KeyView*> m_keyViews;
    CellFactory m_arrowClusterFactory;
    KeyRepeaterFactory m_repeaterFactory;
};
