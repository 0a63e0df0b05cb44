#pragma once

// A stand-in for the kit library in unit tests: it records every call made through its entry
// points instead of doing the work, answers with scripted results and values, and raises events
// on the objects it created. Bind it with Recording<T>, a component class whose entry points are
// the recorder's:
//
//     GNIPWorksComponent<IPWorks::Recording<IPWorks::WebUpload>> upload;
//     upload.KitConfig("KeepAlive=true");
//     EXPECT_EQ(IPWorks::Recorder::Instance().Calls("WebUpload"),
//               (std::vector<std::string>{"Create", "Do 5 KeepAlive=true"}));

#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/KitEventValues.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace IPWorks {

class Recorder {
public:
    static Recorder& Instance();

    // Forgets every recorded call and scripted answer; objects still alive stay usable.
    void Clear();

    // The calls on every object of one component, in order, as texts:
    //   "Create", "Destroy",
    //   "Set 56 int64 1", "Set 57 text http://x", "Set 5 int 6", "Set 34 bytes abc", "Set 31[2] text a"
    //   ("unknown" for a property whose kind the numbers do not give),
    //   "Get 52", "Get 31[2]",
    //   "Do 9", "Do 3 part | /tmp/file" (values joined by " | "),
    //   "Event 14" for an event raised through RaiseEvent.
    std::vector<std::string> Calls(const std::string& inComponent) const;
    // The calls on one object.
    std::vector<std::string> CallsOn(const void* inHandle) const;
    // The handles of the objects of one component still alive, oldest first.
    std::vector<void*> LiveObjects(const std::string& inComponent) const;

    // Every later call on the component that inCall names ("Do 6", "Set 57", "Set 31[2]") returns
    // inResult and leaves inErrorText as the last error.
    void Answer(const std::string& inComponent, const std::string& inCall, int inResult,
                const std::string& inErrorText = std::string());
    // What Get returns for a property (texts and bytes, or numbers); unset properties give ""/0.
    void SetValue(const std::string& inComponent, int inProperty, const std::string& inText);
    void SetValue(const std::string& inComponent, int inProperty, int64_t inNumber);

    // Fills the values of an event.
    using EventFiller = std::function<void(IPWorksKit::EventValues& ioValues)>;
    // Every later Set or Do that inCall names (as for Answer) delivers event inId with the values
    // inFill gives before it returns, as the kit delivers events inside the call that causes them.
    // When the handler asks for the abort, the call fails with IPWORKS_ERROR_ABORTED_BY_EVENT.
    void RaiseDuring(const std::string& inComponent, const std::string& inCall, int inId, EventFiller inFill);

    // Delivers an event to the user of a live object on the calling thread, as the kit does.
    // Returns the callback's answer; in/out values can be read from ioValues afterwards.
    int RaiseEvent(void* inHandle, int inId, IPWorksKit::EventValues& ioValues);

    // The entry points (see RecordingEntryPoints).
    void* Create(const char* inComponent, IPWorksEventCallback inCallback, void* inContext);
    int Destroy(void* inHandle);
    int Set(void* inHandle, int inProperty, int inIndex, ValueKind inKind, const void* inValue, int inLength);
    void* Get(void* inHandle, int inProperty, int inIndex, ValueKind inKind, int* outLength,
              int64_t* outValue);
    int Do(void* inHandle, int inMethod, int inCount, void** ioValues, int* inLengths);
    const char* GetLastError(void* inHandle);
    int GetLastErrorCode(void* inHandle);

private:
    struct Object;
    struct Call {
        int object;  // the object's serial number
        std::string component;
        std::string text;
    };
    struct Scripted {
        int result;
        std::string errorText;
    };
    struct Value {
        std::string text;
        int64_t number = 0;
    };
    struct ScriptedEvent {
        std::string call;  // "Component Call-prefix"
        int id;
        EventFiller fill;
    };

    Recorder() = default;
    Object* Find(const void* inHandle) const;
    int Finish(Object& ioObject, const std::string& inText, bool inClearsLastError = true);
    int Perform(void* inHandle, const std::string& inText);

    mutable std::mutex mMutex;
    int mNextSerial = 1;
    std::vector<std::unique_ptr<Object>> mObjects;  // live objects
    std::vector<Call> mCalls;
    std::vector<std::pair<std::string, Scripted>> mAnswers;  // "Component Call-prefix"
    std::map<std::pair<std::string, int>, Value> mValues;
    std::vector<ScriptedEvent> mEvents;
};

// Entry points that go to the recorder, for component class Kit.
template <class Kit>
struct RecordingEntryPoints {
    static void* Create(IPWorksEventCallback inCallback, void* inContext)
    {
        return Recorder::Instance().Create(Kit::kName, inCallback, inContext);
    }
    static int Destroy(void* inHandle) { return Recorder::Instance().Destroy(inHandle); }
    static int Set(void* inHandle, int inProperty, int inIndex, const void* inValue, int inLength)
    {
        return Recorder::Instance().Set(inHandle, inProperty, inIndex, Kit::KindOf(inProperty), inValue,
                                        inLength);
    }
    static void* Get(void* inHandle, int inProperty, int inIndex, int* outLength, int64_t* outValue)
    {
        return Recorder::Instance().Get(inHandle, inProperty, inIndex, Kit::KindOf(inProperty), outLength,
                                        outValue);
    }
    static int Do(void* inHandle, int inMethod, int inCount, void** ioValues, int* inLengths, int64_t*)
    {
        return Recorder::Instance().Do(inHandle, inMethod, inCount, ioValues, inLengths);
    }
    static const char* GetLastError(void* inHandle) { return Recorder::Instance().GetLastError(inHandle); }
    static int GetLastErrorCode(void* inHandle) { return Recorder::Instance().GetLastErrorCode(inHandle); }
    static int EventText(void* inEntry, int inMode, void* inValue, int inEncoding)
    {
        return IPWorksKit::EventText(inEntry, inMode, inValue, inEncoding);
    }
};

// Component class Kit with its calls going to the recorder.
template <class Kit>
class Recording : public Kit {
public:
    using EntryPoints = RecordingEntryPoints<Kit>;
};

}  // namespace IPWorks
