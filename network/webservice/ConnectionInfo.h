#pragma once

#include <QString>

// How to reach the workflow server's web service for one job operation. The helper fills the
// address, scheme and token from a request; the user name and password stay empty there.
struct ConnectionInfo {
    // The web service's URL without its scheme and the "//" after it: host, optional port, path.
    QString mServerAddress;
    QString mUserName;
    QString mPassword;
    QString mProtocol;  // the URL's scheme
    QString mToken;
};
