#pragma once

#include "httpserver/engine/HeaderMap.h"

#include <string>

// Checks that keep the local API to local callers. A browser page served from elsewhere can
// reach 127.0.0.1 through a rebound DNS name; its requests then carry that name as Host. Which
// pages may call at all is the OriginPolicy's, for the requests that name their page's origin.

// True when there is no Host field or it names 127.0.0.1, localhost or [::1] with our port.
bool IsAllowedHost(const std::string* host, unsigned short port);

// A browser sends a body of another type than JSON, or a POST without one, without asking first
// (no preflight). Such a request from a page (it carries Origin) must not reach a route; clients
// without Origin, such as local scripts, are not browsers and are served.
// True when there is no Origin field, or the request is neither a POST nor has a body, or its
// Content-Type is application/json (parameters and letter case aside).
bool IsAllowedContentType(const std::string* origin, const std::string& method, bool hasBody,
                          const std::string* contentType);

// Browsers send Origin with a page's fetch and XMLHttpRequest calls across origins, but not with its
// images, frames, scripts, style sheets, links and navigations; they mark every request, though, with
// "Sec-Fetch-*" fields, which no page can set or remove. Such a request without Origin cannot name the
// page it was made for, so that only the user's own navigation (a typed address or a bookmark,
// "Sec-Fetch-Site: none") may pass; the helper serves no pages, so even "same-origin" names a page of
// another program that served on this port. Local programs send neither field and are served.
// True when the fields hold no Origin, some "Sec-Fetch-" field, and not exactly one "Sec-Fetch-Site"
// that is "none".
bool IsPageRequestWithoutOrigin(const SimpleWeb::HeaderMap& fields);

// A browser sends at most one Origin: with more, the gate and whatever else reads the head could each
// take another one.
bool HasRepeatedOrigin(const SimpleWeb::HeaderMap& fields);
