#pragma once

#include <cstddef>
#include <string>

namespace IPWorksKit {

// The parts of an absolute URL that decide where a request goes.
struct URLParts {
    std::string scheme;  // lower case
    std::string host;
    int port = 0;  // the scheme's default when the URL names none
};

// False when the text is no absolute URL with a host.
bool ParseURL(const std::string& inURL, URLParts& outParts);
// A redirect's location (absolute or relative) against the URL that answered, as a browser resolves
// it: blanks and control characters at its ends dropped, tabs and line breaks in it removed, "\" read
// as "/" before a query or fragment (for http and https, and the other schemes browsers read so),
// "http:/x" under an http URL relative to it and "https:/host" as "https://host", every "@" of the
// authority but its last one part of the user information, spaces and other bytes that may not stand
// in a URL percent-encoded, a fragment alone ("#top") the answering URL's own address with that
// fragment. Empty when it cannot be resolved, or where a browser goes nowhere: a host with no ASCII
// form ("a.example\uFF0Fb", whose full-width solidus is a "/" there).
std::string ResolveURL(const std::string& inBase, const std::string& inLocation);
// The URL with one part replaced (port, scheme or host); the URL unchanged when it cannot be done.
std::string WithPort(const std::string& inURL, int inPort);
std::string WithScheme(const std::string& inURL, const std::string& inScheme);
std::string WithHost(const std::string& inURL, const std::string& inHost);
// The URL as a message may show it, where it points without what may carry secrets: the scheme, the
// host in its ASCII form ("xn--..."), a port other than the scheme's default, then each path segment
// that looks like a word, without its parameters (";jsessionid=..."): at most kMaxShownSegment
// characters, no "@" or "=", no digit but in a version ("v1"); any other segment as "...", one for several
// in a row; a query as "?..."; no user name, password or fragment. Empty when it cannot be read, or
// its host has no ASCII form.
std::string ShownURL(const std::string& inURL);
constexpr std::size_t kMaxShownSegment = 20;
// Percent-encodes what may not stand in a URL (spaces, control and non-ASCII bytes, and "<>\^`{|});
// reserved characters and existing escapes stay.
std::string EncodeURLText(const std::string& inURL);

}  // namespace IPWorksKit
