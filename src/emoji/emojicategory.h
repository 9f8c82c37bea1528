#pragma once

#include <QString>
#include <QStringList>

// One tab of the emoji picker: a catalog category with its emoji in display order.
struct EmojiCategory
{
    QString id;
    QString title;
    QStringList emojis;

    friend bool operator==(const EmojiCategory&, const EmojiCategory&) = default;
};
