#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace IPWorksKit {

// The values of one event, laid out as the callback receives them (integers in place, 64-bit
// integers and bytes by address, texts as NUL-terminated pointers). The object owns every value
// and every text the callback writes back, so they live as long as the event does.
class EventValues {
public:
    EventValues() = default;
    EventValues(const EventValues&) = delete;
    EventValues& operator=(const EventValues&) = delete;

    // Each returns the index of the new value.
    int AddInt(int inValue);
    int AddInt64(int64_t inValue);
    int AddText(std::string inText);
    int AddBytes(std::string inBytes);

    int Count() const { return static_cast<int>(mValues.size()); }
    void** Values() { return mValues.data(); }
    int* Lengths() { return mLengths.data(); }

    // In/out values as the callback left them; out-of-range indexes read 0 or "".
    int IntAt(int inIndex) const;
    std::string TextAt(int inIndex) const;

    // Keeps a copy of a text the callback writes back and returns it.
    const char* Keep(std::string inText);

private:
    int Append(void* inValue, int inLength);

    std::vector<void*> mValues;
    std::vector<int> mLengths;
    std::deque<std::string> mTexts;  // a deque never moves its elements
    std::deque<int64_t> mNumbers;
};

// Marks the event being delivered on this thread for as long as it lives, so that texts written
// back through IPWorks_EvtStr land in its values. Deliveries nest.
class EventDelivery {
public:
    explicit EventDelivery(EventValues& inValues);
    ~EventDelivery();
    EventDelivery(const EventDelivery&) = delete;
    EventDelivery& operator=(const EventDelivery&) = delete;

    // The innermost event being delivered on this thread, or null.
    static EventValues* Current();

private:
    EventValues* mPrevious;
};

// The work of IPWorks_EvtStr (see IPWorks.h).
int EventText(void* inEntry, int inMode, void* inValue, int inEncoding);

}  // namespace IPWorksKit
