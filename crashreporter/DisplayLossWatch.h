#pragma once

#include <functional>

// Qt ends the program with exit(1) from inside its event loop when the connection to its display
// breaks (an X server or compositor that dies under the window): the call that runs the loop never
// returns. While a watch lives, such an end first runs the watch's function, which may end the
// program its own way (a reporter tells its outcome and hands its turn on). One at a time, on the
// thread that runs the loop.
class DisplayLossWatch {
public:
    explicit DisplayLossWatch(std::function<void()> inOnLoss);
    ~DisplayLossWatch();
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;
};
