/*
 * Implements the UrlOpener interface by way of the Linux desktop's handlers.
 */
#pragma once

#include "platform/urlopener.h"

class DesktopUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl& url) override;
};
