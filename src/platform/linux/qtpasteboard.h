#pragma once

#include "platform/pasteboard.h"

#include <QObject>
#include <QPointer>

class QClipboard;

// The X11 clipboard through QClipboard. QClipboard has no change count, so one is kept here:
// it moves on every dataChanged (another application took the clipboard, or we wrote it).
// Needs a QGuiApplication; main thread only.
class QtPasteboard : public QObject, public Pasteboard
{
    Q_OBJECT
public:
    explicit QtPasteboard(QClipboard* clipboard = nullptr, QObject* parent = nullptr);

    [[nodiscard]] qint64 changeCount() const override { return m_changeCount; }
    [[nodiscard]] QList<PasteboardItem> items() const override;
    qint64 writeItems(const QList<PasteboardItem>& items) override;
    [[nodiscard]] QStringList types() const override;
    [[nodiscard]] std::optional<QByteArray> data(const QString& type) const override;
    [[nodiscard]] std::optional<QString> string() const override;
    // The X server tells of every new clipboard owner (XFixes): nothing needs polling.
    bool observeChanges(QObject* context, std::function<void()> onChange) override;

Q_SIGNALS:
    void contentsChanged();

private:
    QPointer<QClipboard> m_clipboard;
    qint64 m_changeCount = 0;
};
