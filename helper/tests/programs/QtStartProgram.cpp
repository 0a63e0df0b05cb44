// Starts Qt under a QtStartGuard with the arguments it is given ("-platform xcb", ...). A Qt that
// cannot start ends it with 7 and "guarded: <Qt's message>" on standard output, never in an abort;
// a Qt that starts, with 0.

#include "helper/crashsettings/QtStartGuard.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    const QtStartGuard guard([](const QString& message) {
        std::printf("guarded: %s\n", message.toUtf8().constData());
        return 7;
    });
    QGuiApplication application(argc, argv);
    return 0;
}
