#pragma once

#include <QUrl>

// Hands a URL to the desktop's handler for its scheme (the default browser for https).
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    // False when no handler took the URL.
    virtual bool open(const QUrl& url) = 0;
};
