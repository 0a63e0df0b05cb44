#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Which web pages may call the local API, by the Origin field their browser sends (requests without
// one are never asked about: local programs are served, and a browser's, which cannot name their
// page, are refused by IsBrowserRequestWithoutOrigin). An origin is admitted when it is allowed,
// or when every origin is; the owner hears of any other, so that it may ask the user and allow it
// later, and its requests are refused meanwhile. An origin the owner refuses for good (the user
// said no, or nobody will be asked) is refused without telling the owner again, with its own text:
// a page that waits for an answer must learn that none will come. Origins compare without regard
// to letter case. Thread-safe.
class OriginPolicy {
public:
    enum class Verdict {
        kAdmitted,
        kNotAllowedYet,  // the owner is told: the user may still allow it
        kDenied,         // the user said no
        kNotAsked,       // nobody will be asked about it in this run
    };

    // Told of an origin that is refused (and not refused for good); runs on a server's I/O thread and
    // must not wait.
    using RefusalHandler = std::function<void(const std::string& origin)>;

    OriginPolicy(std::vector<std::string> allowed, bool allowAny, RefusalHandler onRefused = nullptr);

    Verdict Judge(const std::string& origin);
    bool Admits(const std::string& origin) { return Judge(origin) == Verdict::kAdmitted; }
    // Without telling the owner of a refused origin: for a page that nobody sees yet.
    bool IsAdmitted(const std::string& origin);
    void Allow(const std::string& origin);
    // From now on the origin is refused for this reason (kDenied or kNotAsked).
    void Refuse(const std::string& origin, Verdict reason);
    // From now on nobody will be asked: every origin that is neither allowed nor refused is refused
    // as kNotAsked, without telling the owner (pages can make up origins without end).
    void StopAsking();
    // Some of the settings that allow origins could not be read: a refusal does not point to them as
    // if they said no.
    void SetAllowedListIncomplete() { mAllowedListIncomplete = true; }
    bool IsAllowedListIncomplete() const { return mAllowedListIncomplete; }

private:
    // Under mMutex.
    bool IsAllowedLocked(const std::string& origin) const;
    Verdict RefusedLocked(const std::string& origin) const;

    std::mutex mMutex;
    std::vector<std::string> mAllowed;        // under mMutex
    std::map<std::string, Verdict> mRefused;  // under mMutex, by lower-case origin
    bool mAsking = true;                      // under mMutex
    const bool mAllowAny;
    std::atomic<bool> mAllowedListIncomplete{false};
    const RefusalHandler mOnRefused;
};

// The answer to a request of an origin that is not admitted, by the verdict.
std::string OriginRefusal(OriginPolicy::Verdict verdict, bool allowedListIncomplete = false);

inline constexpr const char* kOriginNotAllowedYetRefusal = "Forbidden origin";
inline constexpr const char* kOriginDeniedRefusal =
    "Forbidden origin: the user denied this page the use of Travok_Helper; it is refused until Travok_Helper "
    "starts again";
inline constexpr const char* kOriginNotAskedRefusal =
    "Forbidden origin: nobody can be asked whether this page may use Travok_Helper (no display that a user "
    "sees, or enough pages asked about); it is refused until Travok_Helper starts again, unless its origin "
    "is in the setting AllowedOrigins";
inline constexpr const char* kOriginNotAskedListUnreadRefusal =
    "Forbidden origin: nobody can be asked whether this page may use Travok_Helper (no display that a user "
    "sees, or enough pages asked about); it is refused until Travok_Helper starts again. A settings file "
    "that may allow its origin (AllowedOrigins) cannot be read by this user: Travok_Helper's log names it";
