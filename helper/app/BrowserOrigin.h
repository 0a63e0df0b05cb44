#pragma once

#include <QString>

// The origin of a web page's address in the form browsers send in the Origin field: "scheme://host",
// with ":port" when the port is not the scheme's default (443 for https, 80 for http), scheme and host
// in lower case, an international host in its ASCII form ("xn--..."), without user name, path, query
// and fragment. Empty when the text can be no web page's address: no http or https scheme, no host, a
// host or port that no URL may have.
QString BrowserOrigin(const QString& address);

// The origin of a browser extension's page as its browser sends it, "chrome-extension://<id>" or
// "moz-extension://<id>" (a path after the id left out, the scheme in lower case); empty when the text
// is no such address.
QString ExtensionOrigin(const QString& address);
