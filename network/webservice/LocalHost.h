#pragma once

#include <QString>

// The host of a web-service address (host, optional ":port", optional path): the text between
// brackets of an IPv6 literal, else the text before the first ":" or "/".
QString HostOfServerAddress(const QString& inServerAddress);

// Whether the host is this machine for certain: a loopback address literal or a name of the
// loopback interface ("localhost", "localhost.localdomain", with or without the final dot, any
// case). A name that merely resolves to this machine does not count: another host could answer
// for it, so its certificate has to be checked.
bool IsLoopbackHost(const QString& inHost);
