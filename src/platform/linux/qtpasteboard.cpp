/*
 * Wraps QClipboard as a pasteboard with a change count. The dataChanged signal and writeItems()
 * both move the count and emit contentsChanged(), which observeChanges() forwards to its callback.
 * The readers fetch the clipboard's current QMimeData on each call and treat a missing clipboard
 * as empty.
 */
#include "platform/linux/qtpasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

QtPasteboard::QtPasteboard(QClipboard* clipboard, QObject* parent)
    : QObject(parent), m_clipboard(clipboard ? clipboard : QGuiApplication::clipboard())
{
    if (m_clipboard)
        connect(m_clipboard, &QClipboard::dataChanged, this, [this] {
            // The count moves before the signal, so a listener that reads changeCount() sees the
            // new value.
            ++m_changeCount;
            Q_EMIT contentsChanged();
        });
}

bool QtPasteboard::observeChanges(QObject* context, std::function<void()> onChange)
{
    // The connection ends with the context object, so the callback does not run after that object
    // is gone.
    connect(this, &QtPasteboard::contentsChanged, context, [onChange = std::move(onChange)] { onChange(); });
    return true;
}

QList<PasteboardItem> QtPasteboard::items() const
{
    const QMimeData* mime = m_clipboard ? m_clipboard->mimeData() : nullptr;
    if (!mime)
        return {};
    const QStringList formats = mime->formats();
    if (formats.isEmpty())
        return {};
    // The clipboard holds a single set of formats, so the result has one item at most.
    PasteboardItem item;
    for (const QString& format : formats)
        item.setData(format, mime->data(format));
    return {item};
}

qint64 QtPasteboard::writeItems(const QList<PasteboardItem>& items)
{
    if (!m_clipboard)
        return m_changeCount;
    // If dataChanged arrives during the write, the count has already moved and is not moved again
    // below.
    const qint64 before = m_changeCount;
    if (items.isEmpty()) {
        m_clipboard->clear();
    } else {
        auto* mime = new QMimeData;
        // Only the first item is written; the clipboard has no room for more.
        const PasteboardItem& first = items.first();
        for (const QString& type : first.types())
            mime->setData(type, first.data(type).value_or(QByteArray()));
        m_clipboard->setMimeData(mime);   // the clipboard takes ownership
    }
    // Some platforms announce our own write later or not at all; it is a change either way.
    if (m_changeCount == before) {
        ++m_changeCount;
        Q_EMIT contentsChanged();
    }
    return m_changeCount;
}

QStringList QtPasteboard::types() const
{
    const QMimeData* mime = m_clipboard ? m_clipboard->mimeData() : nullptr;
    return mime ? mime->formats() : QStringList();
}

std::optional<QByteArray> QtPasteboard::data(const QString& type) const
{
    const QMimeData* mime = m_clipboard ? m_clipboard->mimeData() : nullptr;
    if (!mime || !mime->hasFormat(type))
        return std::nullopt;
    return mime->data(type);
}

std::optional<QString> QtPasteboard::string() const
{
    // QMimeData::text() also understands the charset variants of text/plain that X11
    // applications offer.
    const QMimeData* mime = m_clipboard ? m_clipboard->mimeData() : nullptr;
    if (!mime || !mime->hasText())
        return std::nullopt;
    return mime->text();
}
