/*
 * Tells whether an environment variable names a Qt platform or a display.
 */
#include "crashreporter/ReporterDisplay.h"

#include <QtGlobal>

bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
