#pragma once

// A test's user of one kit component (HTTP, WebUpload, OAuth or WebSocket) through the exported
// entry points: typed calls, and a record of every event with the answers the test chooses.

#include "platform/ipworks/IPWorks.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kittest {

struct EntryPoints {
    void* (*create)(IPWorksEventCallback, void*);
    int (*destroy)(void*);
    int (*set)(void*, int, int, const void*, int);
    void* (*get)(void*, int, int, int*, int64_t*);
    int (*doMethod)(void*, int, int, void**, int*, int64_t*);
    const char* (*lastError)(void*);
    int (*lastErrorCode)(void*);
};

#define KITTEST_ENTRY_POINTS(Name)                                                                         \
    kittest::EntryPoints                                                                                   \
    {                                                                                                      \
        &IPWorks_##Name##_Create, &IPWorks_##Name##_Destroy, &IPWorks_##Name##_Set, &IPWorks_##Name##_Get, \
            &IPWorks_##Name##_Do, &IPWorks_##Name##_GetLastError, &IPWorks_##Name##_GetLastErrorCode       \
    }

// One event as the component delivered it; which fields mean something depends on the id.
struct Event {
    int id = 0;
    int number = 0;  // direction, percent of the upload, status or result code
    int64_t bytes = 0;
    int percent = 0;
    std::string text;  // transfer bytes, location, description, certificate status
};

class KitClient {
public:
    explicit KitClient(const EntryPoints& inKit) : mKit(inKit) { mHandle = mKit.create(&OnEvent, this); }
    ~KitClient() { mKit.destroy(mHandle); }
    KitClient(const KitClient&) = delete;
    KitClient& operator=(const KitClient&) = delete;

    int SetText(int inProperty, const std::string& inText)
    {
        return mKit.set(mHandle, inProperty, 0, inText.c_str(), 0);
    }
    int SetBytes(int inProperty, const std::string& inBytes)
    {
        return mKit.set(mHandle, inProperty, 0, inBytes.data(), static_cast<int>(inBytes.size()));
    }
    int SetInt(int inProperty, int inValue)
    {
        return mKit.set(mHandle, inProperty, 0, reinterpret_cast<void*>(intptr_t(inValue)), 0);
    }
    std::string Text(int inProperty, int inIndex = 0)
    {
        const char* text = static_cast<const char*>(mKit.get(mHandle, inProperty, inIndex, nullptr, nullptr));
        return text == nullptr ? std::string() : std::string(text);
    }
    int Int(int inProperty)
    {
        return int(reinterpret_cast<intptr_t>(mKit.get(mHandle, inProperty, 0, nullptr, nullptr)));
    }
    int Do(int inMethod, std::vector<std::string> inValues = {})
    {
        std::vector<void*> values;
        for (std::string& value : inValues)
            values.push_back(value.data());
        std::vector<int> lengths(values.size(), 0);
        return mKit.doMethod(mHandle, inMethod, static_cast<int>(values.size()), values.data(),
                             lengths.data(), nullptr);
    }
    std::string LastError() { return mKit.lastError(mHandle); }

    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEvents;
    }
    std::vector<Event> Events(int inId)
    {
        std::vector<Event> matching;
        for (const Event& event : Events()) {
            if (event.id == inId)
                matching.push_back(event);
        }
        return matching;
    }
    // The answer bytes the transfer events carried.
    std::string Received()
    {
        std::string body;
        for (const Event& event : Events(14)) {
            if (event.number == 1)
                body += event.text;
        }
        return body;
    }
    void ClearEvents()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.clear();
    }

    // The test's answers: the accept flag of certificate and redirect events (given the status or
    // location and the flag the component proposed), and a callback's result per event (non-zero
    // asks for the abort). The callbacks run on the thread of the request.
    std::function<int(const std::string&, int)> acceptCertificate = [](const std::string&, int proposed) {
        return proposed;
    };
    std::function<int(const std::string&, int)> acceptRedirect = [](const std::string&, int proposed) {
        return proposed;
    };
    std::function<int(const Event&)> answer = [](const Event&) { return 0; };

private:
    static int OnEvent(void* inContext, int inId, int inCount, void** ioValues, int* inLengths, void*)
    {
        KitClient& self = *static_cast<KitClient*>(inContext);
        auto integer = [&](int i) { return i < inCount ? int(reinterpret_cast<intptr_t>(ioValues[i])) : 0; };
        auto text = [&](int i) {
            if (i >= inCount || ioValues[i] == nullptr)
                return std::string();
            const char* value = static_cast<const char*>(ioValues[i]);
            return inLengths[i] > 0 ? std::string(value, std::size_t(inLengths[i])) : std::string(value);
        };
        Event event;
        event.id = inId;
        switch (inId) {
        case 1:  // connected
        case 4:  // disconnected (WebSocket)
        case 5:  // error
            event.number = integer(0);
            event.text = text(1);
            break;
        case 8:  // redirect
            event.text = text(0);
            event.number = self.acceptRedirect(event.text, integer(1));
            ioValues[1] = reinterpret_cast<void*>(intptr_t(event.number));
            break;
        case 10:  // server certificate
            event.text = text(4);
            event.number = self.acceptCertificate(event.text, integer(5));
            ioValues[5] = reinterpret_cast<void*>(intptr_t(event.number));
            break;
        case 12:  // start of transfer
        case 15:  // upload progress
            event.number = integer(0);
            break;
        case 14:  // transfer
            event.number = integer(0);
            event.bytes = *static_cast<const int64_t*>(ioValues[1]);
            event.percent = integer(2);
            event.text = text(3);
            break;
        default:
            break;
        }
        {
            std::lock_guard<std::mutex> lock(self.mMutex);
            self.mEvents.push_back(event);
        }
        return self.answer(event);
    }

    EntryPoints mKit;
    void* mHandle = nullptr;
    std::mutex mMutex;
    std::vector<Event> mEvents;
};

}  // namespace kittest
