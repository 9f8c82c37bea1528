#pragma once

#include <QObject>

// Relays logind's end of a system sleep as the installed Workspace's didWake().
class SleepWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SleepWatcher(QObject* parent = nullptr);

private Q_SLOTS:
    void prepareForSleep(bool sleeping);
};
