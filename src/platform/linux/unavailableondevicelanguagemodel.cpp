/*
 * Answers each request with nullopt through the event loop, so the reply runs only after respond()
 * has returned to its caller.
 */
#include "platform/linux/unavailableondevicelanguagemodel.h"

#include <QCoreApplication>
#include <QMetaObject>

void UnavailableOnDeviceLanguageModel::respond(const QString&, const GenerationOptions&,
                                               std::function<void(std::optional<QString>)> reply)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [reply = std::move(reply)] { reply(std::nullopt); },
                              Qt::QueuedConnection);
}
