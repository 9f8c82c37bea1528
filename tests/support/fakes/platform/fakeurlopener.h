#pragma once

#include "platform/urlopener.h"

#include <QList>

#include <functional>

// Records every URL instead of opening it; `onOpen` lets a test play the browser.
class FakeUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl& url) override
    {
        m_opened.append(url);
        if (onOpen)
            onOpen(url);
        return m_accepts;
    }

    [[nodiscard]] const QList<QUrl>& opened() const { return m_opened; }
    void setAccepts(bool accepts) { m_accepts = accepts; }

    std::function<void(const QUrl&)> onOpen;

private:
    QList<QUrl> m_opened;
    bool m_accepts = true;
};
