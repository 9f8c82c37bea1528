#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// A named set of keys and groups the editor moves as one; its direct keys scan as one row.
struct PanelGroup
{
    QUuid id;
    QString name;
    std::optional<QString> colorHex;   // backdrop tint; absent shows no backdrop on the keyboard
    std::optional<QUuid> parentID;

    friend bool operator==(const PanelGroup&, const PanelGroup&) = default;
};
