// Sanitizer builds of the Qt programs and their tests link this: Qt's platform plug-ins and D-Bus
// keep a few blocks to the end of the process (the offscreen screen, the D-Bus connection's
// buffers), which LeakSanitizer reports as leaks once the plug-in has been unloaded.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:libdbus-1.so\n";
}
