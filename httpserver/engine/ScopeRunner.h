#pragma once

#include <atomic>
#include <cstdint>

namespace SimpleWeb {

// Lets a server be destroyed while asynchronous completions are still queued: each completion
// enters the runner first and returns at once when the server is going away.
class ScopeRunner {
public:
    // Held by a completion while it works inside the server.
    class Token {
    public:
        explicit Token(std::atomic<std::int64_t>* counter = nullptr) : counter(counter) {}
        Token(Token&& other) noexcept : counter(other.counter) { other.counter = nullptr; }
        Token& operator=(Token&&) = delete;
        Token(const Token&) = delete;
        ~Token()
        {
            if (counter)
                --*counter;
        }
        explicit operator bool() const { return counter != nullptr; }

    private:
        std::atomic<std::int64_t>* counter;
    };

    // An empty token when the server is being destroyed.
    Token continue_lock();

    // Waits until no completion is inside, then refuses every later one.
    void stop();

private:
    std::atomic<std::int64_t> count{0};
};

}  // namespace SimpleWeb
