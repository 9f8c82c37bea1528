#pragma once

#include "platform/pasteboard.h"

// An in-memory pasteboard. Every write bumps the change count, as another application's copy
// would; `copyText` simulates such a copy.
class FakePasteboard : public Pasteboard
{
public:
    [[nodiscard]] qint64 changeCount() const override { return m_changeCount; }
    [[nodiscard]] QList<PasteboardItem> items() const override;
    qint64 writeItems(const QList<PasteboardItem>& items) override;

    // One item with `text` as plain text and each of `markerTypes` with empty data.
    qint64 copyText(const QString& text, const QStringList& markerTypes = {});
    // How often the contents were read (items, types, data or string), to check that a
    // poller reads only the change count while nothing changes.
    [[nodiscard]] int contentReads() const { return m_contentReads; }

private:
    QList<PasteboardItem> m_items;
    qint64 m_changeCount = 0;
    mutable int m_contentReads = 0;
};
