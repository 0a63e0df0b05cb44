#pragma once

#include "platform/ipworks/IPWorks.h"

#include <cstdint>
#include <string_view>

namespace IPWorks {

// Reads and writes event texts the way IPWorks_EvtStr does.
using EventTextFunction = int (*)(void* inEntry, int inMode, void* inValue, int inEncoding);

// One event as the component's user receives it: its id and values (see IPWorks.h for their
// layout). Values past the end read as 0 or empty. Integer in/out values (accept flags) are
// written into their entries, texts through the kit's event-text function; the kit reads both
// back when the handler returns.
class EventRecord {
public:
    EventRecord(int inId, int inCount, void** ioValues, int* inLengths, EventTextFunction inEventText)
        : mId(inId), mCount(inCount), mValues(ioValues), mLengths(inLengths), mEventText(inEventText)
    {}

    int Id() const { return mId; }
    int Count() const { return mCount; }

    int Int(int inIndex) const
    {
        return Has(inIndex) ? static_cast<int>(reinterpret_cast<intptr_t>(mValues[inIndex])) : 0;
    }
    int64_t Int64(int inIndex) const
    {
        return Has(inIndex) && mValues[inIndex] != nullptr ? *static_cast<const int64_t*>(mValues[inIndex])
                                                           : 0;
    }
    const char* Text(int inIndex) const
    {
        return Has(inIndex) && mValues[inIndex] != nullptr ? static_cast<const char*>(mValues[inIndex]) : "";
    }
    // Bytes by their length; a value without a length is a text up to its NUL.
    std::string_view Bytes(int inIndex) const
    {
        const int length = Has(inIndex) && mLengths != nullptr ? mLengths[inIndex] : 0;
        return length > 0 ? std::string_view(Text(inIndex), static_cast<std::size_t>(length))
                          : std::string_view(Text(inIndex));
    }

    void SetInt(int inIndex, int inValue)
    {
        if (Has(inIndex))
            mValues[inIndex] = reinterpret_cast<void*>(static_cast<intptr_t>(inValue));
    }
    // False when the kit refused the text.
    bool SetText(int inIndex, const char* inText)
    {
        return Has(inIndex)
               && mEventText(&mValues[inIndex], IPWORKS_EVTSTR_WRITE, const_cast<char*>(inText),
                             IPWORKS_ENCODING_UTF8)
                      == IPWORKS_OK;
    }

private:
    bool Has(int inIndex) const { return inIndex >= 0 && inIndex < mCount && mValues != nullptr; }

    int mId;
    int mCount;
    void** mValues;
    int* mLengths;
    EventTextFunction mEventText;
};

}  // namespace IPWorks
