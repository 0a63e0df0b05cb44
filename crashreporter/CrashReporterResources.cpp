#include "crashreporter/CrashReporterResources.h"

#include <QApplication>
#include <QFile>

// Resources compiled into a static library register through their initialiser, which must be
// called outside any namespace.
void LoadCrashReporterResources()
{
    static const bool sLoaded = [] {
        Q_INIT_RESOURCE(crashreporter);
        return true;
    }();
    (void)sLoaded;
}

void ApplyCrashReporterStyleSheet(QApplication& inApplication)
{
    LoadCrashReporterResources();
    QFile styleSheet(QStringLiteral(":/MacOSX/style_mac.css"));
    if (styleSheet.open(QIODevice::ReadOnly | QIODevice::Text))
        inApplication.setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
}
