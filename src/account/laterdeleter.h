#pragma once

#include <QObject>

// For owners of a QObject that may be released from inside one of its own signals.
struct LaterDeleter
{
    void operator()(QObject* object) const
    {
        if (object)
            object->deleteLater();
    }
};
