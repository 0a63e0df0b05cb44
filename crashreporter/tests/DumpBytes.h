#pragma once

#include <QByteArray>

// What the reporter's tests take for a dump: a minidump's header (the signature "MDMP", the
// format's version) and nothing more.
inline QByteArray DumpBytes()
{
    return QByteArray("MDMP\x93\xa7\0\0", 8) + QByteArray(24, '\0');
}
