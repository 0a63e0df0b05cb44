/*
 * One atomic count gates work against shutdown. From zero up it counts the tokens continue_lock
 * has handed out, and -1 means stopped, which makes continue_lock return an empty Token.
 */
#include "httpserver/engine/ScopeRunner.h"

#include <thread>

namespace SimpleWeb {

ScopeRunner::Token ScopeRunner::continue_lock()
{
    std::int64_t expected = count.load();
    do {
        if (expected < 0)
            return Token();
    } while (!count.compare_exchange_weak(expected, expected + 1));
    return Token(&count);
}

void ScopeRunner::stop()
{
    std::int64_t expected = 0;
    // Waits, yielding, until no token is counted, then sets -1; a runner that is already stopped
    // returns at once.
    while (!count.compare_exchange_weak(expected, -1)) {
        if (expected < 0)
            return;
        expected = 0;
        std::this_thread::yield();
    }
}

}  // namespace SimpleWeb
