#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace SimpleWeb {

// The places of the connections that may wait long for their first bytes, oldest first. When every
// place is taken, a new connection takes the oldest one's: a browser holds a page's call on the
// connection it opened last, and other silent connections (a page's many fetches, a program's) must
// not keep that one out. Thread-safe.
class PatientPlaces {
public:
    // Told, under the places' lock, that its connection lost its place; must not take a place itself.
    using Displaced = std::function<void()>;

    // A place among at most limit, held until the returned token goes; null when limit is 0.
    static std::shared_ptr<void> take(const std::shared_ptr<PatientPlaces>& places, std::size_t limit,
                                      Displaced displaced)
    {
        if (limit == 0)
            return nullptr;
        std::lock_guard<std::mutex> lock(places->mutex);
        while (places->holders.size() >= limit) {
            const auto oldest = places->holders.begin();
            const Displaced tell = std::move(oldest->second);
            places->holders.erase(oldest);
            tell();
        }
        const std::uint64_t number = places->next++;
        places->holders.emplace(number, std::move(displaced));
        return std::shared_ptr<void>(nullptr, [places, number](void*) {
            std::lock_guard<std::mutex> lock(places->mutex);
            places->holders.erase(number);
        });
    }

private:
    std::mutex mutex;
    std::map<std::uint64_t, Displaced> holders;  // by the order they came in
    std::uint64_t next = 0;
};

}  // namespace SimpleWeb
