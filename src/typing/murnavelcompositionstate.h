#pragma once

#include <QObject>
#include <QString>

// Whether the space right before the caret was typed by the controller itself (and whether it
// did so for a Space tap of the user). A Space tap can then be swallowed instead of doubling
// it, punctuation can take the space back, and the double-space rule leaves it alone.
class MurnavelCompositionState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] bool trailingSpaceOwned() const { return m_trailingSpaceOwned; }
    [[nodiscard]] bool trailingSpaceWasUserInitiated() const { return m_trailingSpaceWasUserInitiated; }

    // `reason` is a short lowerCamelCase text for the log.
    void setTrailingSpaceOwned(bool owned, bool userInitiated, const QString& reason);
    void logInjectionCheckpoint(const QString& label) const;

Q_SIGNALS:
    void trailingSpaceOwnedChanged(bool owned);

private:
    bool m_trailingSpaceOwned = false;
    bool m_trailingSpaceWasUserInitiated = false;
};
