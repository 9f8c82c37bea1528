/*
 * Holds the items in memory; copyText() goes through writeItems(), so either way of writing raises
 * the change count by one and returns the new value.
 */
#include "support/fakes/platform/fakepasteboard.h"

qint64 FakePasteboard::writeItems(const QList<PasteboardItem>& items)
{
    m_items = items;
    return ++m_changeCount;
}

qint64 FakePasteboard::copyText(const QString& text, const QStringList& markerTypes)
{
    PasteboardItem item = PasteboardItem::fromText(text);
    for (const QString& type : markerTypes)
        item.setData(type, {});
    return writeItems({item});
}

QList<PasteboardItem> FakePasteboard::items() const
{
    // types(), data() and string() read through here.
    ++m_contentReads;
    return m_items;
}
