#include "account/networksession.h"

#include <QNetworkAccessManager>

QNetworkAccessManager& NetworkSession::shared()
{
    static QNetworkAccessManager* session = new QNetworkAccessManager;   // lives as long as the process
    return *session;
}
