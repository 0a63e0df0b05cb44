#include "network/webservice/LocalHost.h"

#include <QHostAddress>
#include <QStringList>

QString HostOfServerAddress(const QString& inServerAddress)
{
    if (inServerAddress.startsWith(QLatin1Char('['))) {
        const int end = inServerAddress.indexOf(QLatin1Char(']'), 1);
        if (end > 0)
            return inServerAddress.mid(1, end - 1);
    }
    return inServerAddress.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('/'), 0, 0);
}

bool IsLoopbackHost(const QString& inHost)
{
    static const QStringList kLoopbackNames = {QStringLiteral("localhost"), QStringLiteral("localhost."),
                                               QStringLiteral("localhost.localdomain"),
                                               QStringLiteral("localhost.localdomain.")};
    if (QHostAddress(inHost).isLoopback())
        return true;
    return kLoopbackNames.contains(inHost, Qt::CaseInsensitive);
}
