/*
 * Lays out an event's arguments the way the callback receives them and tracks, per thread, which
 * event is being delivered. Ints sit directly in the pointer slot. 64-bit ints and texts live in
 * deques whose elements never move, so addresses already handed out survive later appends.
 * EventText serves IPWorks_EvtStr: it reads a text slot, or, during a delivery, points the slot at
 * a copy owned by the current event.
 */
#include "platform/ipworks/KitEventValues.h"

#include "platform/ipworks/IPWorks.h"

#include <cstdint>

namespace IPWorksKit {

namespace {

thread_local EventValues* tCurrentEvent = nullptr;

}  // namespace

int EventValues::Append(void* inValue, int inLength)
{
    mValues.push_back(inValue);
    mLengths.push_back(inLength);
    return Count() - 1;
}

int EventValues::AddInt(int inValue)
{
    // The int travels in the pointer itself with length 0, and IntAt casts it back, so -5 reads
    // back as -5.
    return Append(reinterpret_cast<void*>(static_cast<intptr_t>(inValue)), 0);
}

int EventValues::AddInt64(int64_t inValue)
{
    mNumbers.push_back(inValue);
    return Append(&mNumbers.back(), 0);
}

int EventValues::AddText(std::string inText)
{
    return Append(const_cast<char*>(Keep(std::move(inText))), 0);
}

int EventValues::AddBytes(std::string inBytes)
{
    const int length = static_cast<int>(inBytes.size());
    // The length is taken before the move empties inBytes.
    return Append(const_cast<char*>(Keep(std::move(inBytes))), length);
}

int EventValues::IntAt(int inIndex) const
{
    if (inIndex < 0 || inIndex >= Count())
        return 0;
    return static_cast<int>(reinterpret_cast<intptr_t>(mValues[inIndex]));
}

std::string EventValues::TextAt(int inIndex) const
{
    if (inIndex < 0 || inIndex >= Count() || mValues[inIndex] == nullptr)
        return std::string();
    return std::string(static_cast<const char*>(mValues[inIndex]));
}

const char* EventValues::Keep(std::string inText)
{
    mTexts.push_back(std::move(inText));
    return mTexts.back().c_str();
}

EventDelivery::EventDelivery(EventValues& inValues) : mPrevious(tCurrentEvent)
{
    tCurrentEvent = &inValues;
}

EventDelivery::~EventDelivery()
{
    // Restoring the previous pointer lets nested deliveries unwind to the outer event.
    tCurrentEvent = mPrevious;
}

EventValues* EventDelivery::Current()
{
    return tCurrentEvent;
}

int EventText(void* inEntry, int inMode, void* inValue, int inEncoding)
{
    if (inEntry == nullptr || inValue == nullptr || inEncoding != IPWORKS_ENCODING_UTF8)
        return IPWORKS_ERROR_INVALID_VALUE;
    void** entry = static_cast<void**>(inEntry);
    if (inMode == IPWORKS_EVTSTR_READ) {
        *static_cast<const char**>(inValue) = static_cast<const char*>(*entry);
        return IPWORKS_OK;
    }
    if (inMode != IPWORKS_EVTSTR_WRITE)
        return IPWORKS_ERROR_INVALID_VALUE;
    EventValues* event = EventDelivery::Current();
    // A write needs an event under delivery on this thread, because only that event can own the
    // copy.
    if (event == nullptr)
        return IPWORKS_ERROR_NO_EVENT;
    *entry = const_cast<char*>(event->Keep(static_cast<const char*>(inValue)));
    return IPWORKS_OK;
}

}  // namespace IPWorksKit
