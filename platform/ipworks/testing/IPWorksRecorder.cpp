/*
 * Implements the test recorder. Every entry point looks its handle up among the live Objects,
 * appends a Call text to the shared log and answers with what Answer, SetValue and RaiseDuring
 * scripted. Set and Do run through Perform, which records through Finish and then delivers
 * scripted events outside the mutex. Get calls Finish alone, so it raises no events and keeps the
 * last error when it succeeds. One mutex guards all state, and Find expects it held.
 */
#include "platform/ipworks/testing/IPWorksRecorder.h"

#include <algorithm>
#include <cstddef>

namespace IPWorks {

// The state behind a handle, whose handle is this object's address. The serial ties log entries to
// it, since a later object may get the same address after a Destroy.
struct Recorder::Object {
    int serial;
    std::string component;
    IPWorksEventCallback callback;
    void* context;
    int lastErrorCode = 0;
    std::string lastErrorText;
    // Holds the text of the last text or bytes Get, so the returned pointer stays valid until the
    // next such Get on this object or its Destroy.
    std::string returned;
};

namespace {

// An index of 0 is left out: property 31 gives "Set 31", and index 2 gives "Set 31[2]".
std::string Numbered(const char* inVerb, int inNumber, int inIndex)
{
    std::string text = std::string(inVerb) + " " + std::to_string(inNumber);
    if (inIndex != 0)
        text += "[" + std::to_string(inIndex) + "]";
    return text;
}

// A kInt value travels in the pointer itself and a kInt64 through a pointer to it; a text is read
// up to its terminating zero, bytes by inLength.
std::string DescribeValue(ValueKind inKind, const void* inValue, int inLength)
{
    const char* bytes = static_cast<const char*>(inValue);
    switch (inKind) {
    case ValueKind::kText:
        return "text " + (bytes == nullptr ? std::string() : std::string(bytes));
    case ValueKind::kBytes:
        return "bytes "
               + (bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(inLength)));
    case ValueKind::kInt:
        return "int " + std::to_string(static_cast<int>(reinterpret_cast<intptr_t>(inValue)));
    case ValueKind::kInt64:
        return "int64 "
               + (inValue == nullptr ? std::string("null")
                                     : std::to_string(*static_cast<const int64_t*>(inValue)));
    case ValueKind::kUnknown:
        break;
    }
    return "unknown";
}

// A length of 0, or no length array at all, means a zero-terminated text.
std::string MethodValue(void** inValues, int* inLengths, int inIndex)
{
    const char* value = inValues == nullptr ? nullptr : static_cast<const char*>(inValues[inIndex]);
    if (value == nullptr)
        return std::string();
    const int length = inLengths == nullptr ? 0 : inLengths[inIndex];
    return length > 0 ? std::string(value, static_cast<std::size_t>(length)) : std::string(value);
}

// True when a call's text ("Component Verb number...") is the one a script names.
bool Names(const std::string& inScript, const std::string& inCall)
{
    // A prefix match that must end at a word or index: "WebUpload Do 6" names "WebUpload Do 6" and
    // "WebUpload Do 6 x" but not "WebUpload Do 60"; "X Set 31" names "X Set 31[2] text a".
    if (inCall.compare(0, inScript.size(), inScript) != 0)
        return false;
    return inCall.size() == inScript.size() || inCall[inScript.size()] == ' '
           || inCall[inScript.size()] == '[';
}

}  // namespace

Recorder& Recorder::Instance()
{
    static Recorder sRecorder;
    return sRecorder;
}

void Recorder::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
    mAnswers.clear();
    mValues.clear();
    mEvents.clear();
}

std::vector<std::string> Recorder::Calls(const std::string& inComponent) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::string> calls;
    for (const Call& call : mCalls) {
        if (call.component == inComponent)
            calls.push_back(call.text);
    }
    return calls;
}

std::vector<std::string> Recorder::CallsOn(const void* inHandle) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::string> calls;
    // Looked up once; a destroyed handle yields no calls even though its entries stay in the log.
    const Object* object = Find(inHandle);
    for (const Call& call : mCalls) {
        if (object != nullptr && call.object == object->serial)
            calls.push_back(call.text);
    }
    return calls;
}

std::vector<void*> Recorder::LiveObjects(const std::string& inComponent) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<void*> handles;
    for (const std::unique_ptr<Object>& object : mObjects) {
        if (object->component == inComponent)
            handles.push_back(object.get());
    }
    return handles;
}

void Recorder::Answer(const std::string& inComponent, const std::string& inCall, int inResult,
                      const std::string& inErrorText)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Appended, and Finish takes the first match, so an earlier answer for the same call wins over
    // a later one.
    mAnswers.emplace_back(inComponent + " " + inCall, Scripted{inResult, inErrorText});
}

void Recorder::SetValue(const std::string& inComponent, int inProperty, const std::string& inText)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Keyed by component and property only, so every index of a property reads the same value.
    mValues[{inComponent, inProperty}] = Value{inText, 0};
}

void Recorder::SetValue(const std::string& inComponent, int inProperty, int64_t inNumber)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mValues[{inComponent, inProperty}] = Value{std::string(), inNumber};
}

void Recorder::RaiseDuring(const std::string& inComponent, const std::string& inCall, int inId,
                           EventFiller inFill)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mEvents.push_back(ScriptedEvent{inComponent + " " + inCall, inId, std::move(inFill)});
}

int Recorder::RaiseEvent(void* inHandle, int inId, IPWorksKit::EventValues& ioValues)
{
    // Callback and context are copied under the lock and the callback runs without it, so a
    // handler can call the recorder again without deadlocking on the non-recursive mutex.
    IPWorksEventCallback callback = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        Object* object = Find(inHandle);
        if (object == nullptr)
            return IPWORKS_ERROR_INVALID_HANDLE;
        mCalls.push_back(Call{object->serial, object->component, "Event " + std::to_string(inId)});
        callback = object->callback;
        context = object->context;
    }
    // The event is still logged when the object has no callback.
    if (callback == nullptr)
        return 0;
    IPWorksKit::EventDelivery delivery(ioValues);
    return callback(context, inId, ioValues.Count(), ioValues.Values(), ioValues.Lengths(), nullptr);
}

void* Recorder::Create(const char* inComponent, IPWorksEventCallback inCallback, void* inContext)
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto object = std::make_unique<Object>();
    // Serials start at 1 and only grow; Clear does not reset them.
    object->serial = mNextSerial++;
    object->component = inComponent;
    object->callback = inCallback;
    object->context = inContext;
    mObjects.push_back(std::move(object));
    Object* created = mObjects.back().get();
    mCalls.push_back(Call{created->serial, inComponent, "Create"});
    return created;
}

int Recorder::Destroy(void* inHandle)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found =
        std::find_if(mObjects.begin(), mObjects.end(),
                     [inHandle](const std::unique_ptr<Object>& o) { return o.get() == inHandle; });
    if (found == mObjects.end())
        return IPWORKS_ERROR_INVALID_HANDLE;
    // Logged before erasing, since erasing frees the Object together with its serial and
    // component.
    mCalls.push_back(Call{(*found)->serial, (*found)->component, "Destroy"});
    mObjects.erase(found);
    return IPWORKS_OK;
}

int Recorder::Set(void* inHandle, int inProperty, int inIndex, ValueKind inKind, const void* inValue,
                  int inLength)
{
    return Perform(inHandle,
                   Numbered("Set", inProperty, inIndex) + " " + DescribeValue(inKind, inValue, inLength));
}

void* Recorder::Get(void* inHandle, int inProperty, int inIndex, ValueKind inKind, int* outLength,
                    int64_t* outValue)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Set first so an unknown handle leaves a length of 0.
    if (outLength != nullptr)
        *outLength = 0;
    Object* object = Find(inHandle);
    if (object == nullptr)
        return nullptr;
    // Get bypasses Perform, so no scripted event fires for it.
    Finish(*object, Numbered("Get", inProperty, inIndex), false);
    const auto found = mValues.find({object->component, inProperty});
    const Value value = found == mValues.end() ? Value{} : found->second;
    if (outValue != nullptr)
        *outValue = value.number;
    if (inKind == ValueKind::kText || inKind == ValueKind::kBytes) {
        object->returned = value.text;
        if (outLength != nullptr)
            *outLength = static_cast<int>(value.text.size());
        return const_cast<char*>(object->returned.c_str());
    }
    // kInt returns the number inside the pointer; kInt64 and unknown kinds return null and give
    // the number only through outValue.
    return inKind == ValueKind::kInt ? reinterpret_cast<void*>(static_cast<intptr_t>(value.number)) : nullptr;
}

int Recorder::Do(void* inHandle, int inMethod, int inCount, void** ioValues, int* inLengths)
{
    std::string text = Numbered("Do", inMethod, 0);
    for (int i = 0; i < inCount; ++i)
        text += (i == 0 ? " " : " | ") + MethodValue(ioValues, inLengths, i);
    return Perform(inHandle, text);
}

const char* Recorder::GetLastError(void* inHandle)
{
    std::lock_guard<std::mutex> lock(mMutex);
    Object* object = Find(inHandle);
    return object == nullptr ? "" : object->lastErrorText.c_str();
}

int Recorder::GetLastErrorCode(void* inHandle)
{
    std::lock_guard<std::mutex> lock(mMutex);
    Object* object = Find(inHandle);
    return object == nullptr ? IPWORKS_ERROR_INVALID_HANDLE : object->lastErrorCode;
}

Recorder::Object* Recorder::Find(const void* inHandle) const
{
    // Linear search that takes no lock of its own; every caller already holds mMutex.
    for (const std::unique_ptr<Object>& object : mObjects) {
        if (object.get() == inHandle)
            return object.get();
    }
    return nullptr;
}

// Records the call and gives it the scripted answer, if any. As in the kit, a read that succeeds
// leaves the last error as it was.
int Recorder::Finish(Object& ioObject, const std::string& inText, bool inClearsLastError)
{
    mCalls.push_back(Call{ioObject.serial, ioObject.component, inText});
    if (inClearsLastError) {
        ioObject.lastErrorCode = IPWORKS_OK;
        ioObject.lastErrorText.clear();
    }
    // Built in the same "Component Call" form as the keys Answer stores.
    const std::string key = ioObject.component + " " + inText;
    for (const auto& [prefix, scripted] : mAnswers) {
        if (Names(prefix, key)) {
            // A scripted answer replaces the error just cleared, even when its result is
            // IPWORKS_OK.
            ioObject.lastErrorCode = scripted.result;
            ioObject.lastErrorText = scripted.errorText;
            return scripted.result;
        }
    }
    return IPWORKS_OK;
}

// Records a Set or Do, then delivers the events scripted for it outside the lock, since their
// handlers call the recorder again.
int Recorder::Perform(void* inHandle, const std::string& inText)
{
    int result = IPWORKS_OK;
    std::vector<ScriptedEvent> events;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        Object* object = Find(inHandle);
        if (object == nullptr)
            return IPWORKS_ERROR_INVALID_HANDLE;
        result = Finish(*object, inText);
        // Matching events are copied rather than referenced, so a handler that calls RaiseDuring
        // or Clear cannot change the list being delivered.
        for (const ScriptedEvent& event : mEvents) {
            if (Names(event.call, object->component + " " + inText))
                events.push_back(event);
        }
    }
    for (const ScriptedEvent& event : events) {
        IPWorksKit::EventValues values;
        event.fill(values);
        // Delivery stops at the first non-zero answer, and the abort replaces any scripted result.
        if (RaiseEvent(inHandle, event.id, values) != 0) {
            std::lock_guard<std::mutex> lock(mMutex);
            // Looked up again because the handler may have destroyed the object.
            Object* object = Find(inHandle);
            if (object != nullptr) {
                object->lastErrorCode = IPWORKS_ERROR_ABORTED_BY_EVENT;
                object->lastErrorText = "aborted by an event handler";
            }
            return IPWORKS_ERROR_ABORTED_BY_EVENT;
        }
    }
    return result;
}

}  // namespace IPWorks
