#pragma once

#include "httpserver/engine/HeaderMap.h"
#include "httpserver/server/PeerSocketOwner.h"

#include <sys/types.h>

#include <string>

// Checks that keep the local API to local callers. A browser page served from elsewhere can
// reach 127.0.0.1 through a rebound DNS name; its requests then carry that name as Host. Which
// pages may call at all is the OriginPolicy's, for the requests that name their page's origin.

// True when there is no Host field or it names 127.0.0.1, localhost or [::1] with our port.
bool IsAllowedHost(const std::string* host, unsigned short port);

// Every user of the machine can reach 127.0.0.1, and browsers of all users try the same ports: a
// connection of another user is refused, telling its page to try the next port, where its own
// user's server may listen. One whose user cannot be told is refused too.
// Empty when the owner of the peer's socket is ownUser, else the text its requests are refused with.
std::string PeerUserRefusal(const PeerSocketOwner& peer, uid_t ownUser);

inline constexpr const char* kAnotherUserRefusal =
    "Forbidden user: this helper serves another user of this computer; try the next port";

// A browser sends a body of another type than JSON, or a POST without one, without asking first
// (no preflight). Such a request from a page (it carries Origin) must not reach a route; clients
// without Origin, such as local scripts, are not browsers and are served.
// True when there is no Origin field, or the request is neither a POST nor has a body, or its
// Content-Type is application/json (parameters and letter case aside).
bool IsAllowedContentType(const std::string* origin, const std::string& method, bool hasBody,
                          const std::string* contentType);

// Browsers send Origin with a page's fetch and XMLHttpRequest calls across origins, but not with its
// images, frames, scripts, links, navigations and speculative loads (prefetch, prerender); they mark
// those, though, with "Sec-Fetch-*" fields or "Sec-Purpose", which no page can set or remove. Such a
// request cannot name the page it was made for. Not even "Sec-Fetch-Site: none" names the user: a
// page's speculation rules and a link that another site redirects here arrive as "none" too. The API
// serves no pages, so a browser never has a reason to send it a request without Origin. Browsers
// (Chromium, Firefox, Safari) send "Sec-Fetch-Site" whenever they send fetch metadata; local programs
// send none of it, except Node.js, whose fetch sends "Sec-Fetch-Mode: cors" alone, and are served.
// True when the fields hold no Origin but "Sec-Fetch-Site", "Sec-Purpose", a "Sec-Fetch-Mode" other
// than cors or a "Sec-Fetch-Dest" other than empty.
bool IsBrowserRequestWithoutOrigin(const SimpleWeb::HeaderMap& fields);

// The answer to such a request, naming why it is refused.
inline constexpr const char* kBrowserRequestWithoutOriginRefusal =
    "Forbidden origin: a browser sent this without naming its page (no Origin), as it does for links, "
    "typed addresses, prefetches and images; call the API with fetch";

// With Origin too, a browser loads things for a page that are no call of its script: an image, a
// style sheet, a font, a module script or a manifest fetched in "cors" mode, a prefetch. Such a load
// runs nothing the page asked for and may stay unseen (a prefetch outlives its page), so it must not
// run a route, not even for an allowed page. A page's fetch and XMLHttpRequest, from a window or a
// worker, are "Sec-Fetch-Dest: empty" without "Sec-Purpose".
// True when the fields hold "Sec-Purpose" or a "Sec-Fetch-Dest" other than empty.
bool IsBrowserLoad(const SimpleWeb::HeaderMap& fields);

inline constexpr const char* kBrowserLoadRefusal =
    "Forbidden origin: a browser sent this to load an image, script, style sheet, font or prefetch for "
    "its page, not for the page's fetch; call the API with fetch";

// Chromium prerenders pages of a site (its speculation rules) before the user opens them, and sends
// such a page's fetches as any fetch of the page (its Origin, "Sec-Fetch-Mode: cors",
// "Sec-Fetch-Dest: empty"), marked "Sec-Purpose: prefetch;prerender". Nobody sees that page yet: it
// may read, but nothing it asks may open, download, upload or stop before it is shown. A link
// prefetch ("Sec-Purpose: prefetch" alone) and a load of another destination are no page's fetch.
// True when the fields hold Origin, "Sec-Fetch-Mode: cors", "Sec-Fetch-Dest: empty" and a
// "Sec-Purpose" that names prerender.
bool IsPrerenderedPageFetch(const SimpleWeb::HeaderMap& fields);

inline constexpr const char* kPrerenderRefusal =
    "Forbidden while prerendering: the browser is preparing this page, which nobody sees yet; call "
    "once the page is shown (document.prerendering is false)";

// The answer when the worker pool's queue is full.
inline constexpr const char* kBusyRefusal =
    "Busy: Travok_Helper has too many requests waiting; try again later";

// What a route does with a call: only reads (answered to a prerendered page too), or acts.
enum class RouteUse { kActs, kReadsOnly };

// A browser sends at most one Origin: with more, the gate and whatever else reads the head could each
// take another one.
bool HasRepeatedOrigin(const SimpleWeb::HeaderMap& fields);
