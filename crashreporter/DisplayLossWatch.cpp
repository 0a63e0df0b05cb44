#include "crashreporter/DisplayLossWatch.h"

#include <cstdlib>
#include <utility>

namespace {

// Made before main runs, so that it is destroyed only after the handler below has run.
std::function<void()> sOnDisplayLoss;

// An exit while a watch lives: the loop's caller never got control back.
void RunOnDisplayLoss()
{
    if (const std::function<void()> onLoss = std::exchange(sOnDisplayLoss, nullptr))
        onLoss();
}

}  // namespace

DisplayLossWatch::DisplayLossWatch(std::function<void()> inOnLoss)
{
    static const bool registered = std::atexit(RunOnDisplayLoss) == 0;
    (void)registered;
    sOnDisplayLoss = std::move(inOnLoss);
}

DisplayLossWatch::~DisplayLossWatch()
{
    sOnDisplayLoss = nullptr;
}
