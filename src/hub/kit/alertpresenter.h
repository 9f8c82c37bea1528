#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// A modal alert of a hub page: a title, an informative text and its buttons, the first being
// the default. present() returns the index of the button the user chose, or -1 when the alert
// was closed without a choice.
struct HubAlert
{
    QString title;
    QString message;
    QStringList buttons;
    // The button that does something that cannot be undone (drawn as such), or -1.
    int destructiveButton = -1;
    // The button Escape chooses, or -1.
    int cancelButton = -1;
    // A critical alert carries the warning icon; a plain one none.
    enum class Style { plain, critical };
    Style style = Style::plain;

    friend bool operator==(const HubAlert&, const HubAlert&) = default;
};

class AlertPresenter
{
public:
    virtual ~AlertPresenter() = default;
    virtual int present(QWidget* parent, const HubAlert& alert) = 0;
};

// The real one: a QMessageBox, window-modal over `parent`.
class MessageBoxAlertPresenter : public AlertPresenter
{
public:
    int present(QWidget* parent, const HubAlert& alert) override;
};
