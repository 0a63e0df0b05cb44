#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Which web pages may call the local API, by the Origin field their browser sends (requests without
// one are never asked about: local programs are served, and a browser's, which cannot name their
// page, are refused by IsBrowserRequestWithoutOrigin). An origin is admitted when it is allowed,
// or when every origin is; the owner hears of any other, so that it may ask the user and allow it
// later, and its requests are refused meanwhile. Origins compare without regard to letter case.
// Thread-safe.
class OriginPolicy {
public:
    // Told of an origin that is refused; runs on a server's I/O thread and must not wait.
    using RefusalHandler = std::function<void(const std::string& origin)>;

    OriginPolicy(std::vector<std::string> allowed, bool allowAny, RefusalHandler onRefused = nullptr);

    bool Admits(const std::string& origin);
    void Allow(const std::string& origin);

private:
    bool IsAllowed(const std::string& origin);

    std::mutex mMutex;
    std::vector<std::string> mAllowed;  // under mMutex
    const bool mAllowAny;
    const RefusalHandler mOnRefused;
};
