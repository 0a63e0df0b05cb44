#pragma once

#include <string>

// Checks that keep the local API to local callers. A browser page served from elsewhere can
// reach 127.0.0.1 through a rebound DNS name; its requests then carry that name as Host. Which
// pages may call at all is the OriginPolicy's.

// True when there is no Host field or it names 127.0.0.1, localhost or [::1] with our port.
bool IsAllowedHost(const std::string* host, unsigned short port);

// A browser sends a body of another type than JSON, or a POST without one, without asking first
// (no preflight). Such a request from a page (it carries Origin) must not reach a route; clients
// without Origin, such as local scripts, are not browsers and are served.
// True when there is no Origin field, or the request is neither a POST nor has a body, or its
// Content-Type is application/json (parameters and letter case aside).
bool IsAllowedContentType(const std::string* origin, const std::string& method, bool hasBody,
                          const std::string* contentType);
