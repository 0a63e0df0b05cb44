#pragma once

#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/KitComponent.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace IPWorksKit {

// A property value on its way between the C interface and a typed operation: texts and bytes in
// bytes, integers of both sizes in number.
struct PropertyValue {
    std::string bytes;
    int64_t number = 0;
};

// The values of one Do call.
class MethodCall {
public:
    MethodCall(Component& ioComponent, int inCount, void** ioValues, int* inLengths, int64_t* outResult)
        : mComponent(ioComponent), mCount(inCount), mValues(ioValues), mLengths(inLengths), mResult(outResult)
    {}

    int Count() const { return mCount; }
    // A text up to its NUL, or bytes by their length; "" when the value is missing.
    std::string Text(int inIndex) const
    {
        if (inIndex < 0 || inIndex >= mCount || mValues == nullptr || mValues[inIndex] == nullptr)
            return std::string();
        const char* value = static_cast<const char*>(mValues[inIndex]);
        const int length = mLengths != nullptr ? mLengths[inIndex] : 0;
        return length > 0 ? std::string(value, static_cast<std::size_t>(length)) : std::string(value);
    }
    // Writes an answer text into an entry; the component keeps it until its next answer or Get.
    void Answer(int inIndex, std::string inText)
    {
        if (inIndex >= 0 && inIndex < mCount && mValues != nullptr)
            mValues[inIndex] = const_cast<char*>(mComponent.ReturnText(std::move(inText)));
    }
    void SetResult(int64_t inValue)
    {
        if (mResult != nullptr)
            *mResult = inValue;
    }

private:
    Component& mComponent;
    int mCount;
    void** mValues;
    int* mLengths;
    int64_t* mResult;
};

// The numbered properties and methods of component class C and the typed operations they reach.
// Setters and methods return C's Succeed() or Fail(...); the index is that of indexed properties.
//
// An entry marked anyThread may be called from another thread while the handle's own thread is
// inside a call (an interrupt, for instance): it neither records nor reads the handle's last error,
// so it must be safe against the running call by itself and report only through its result.
template <class C>
struct PropertyEntry {
    using Setter = std::function<int(C&, int inIndex, const PropertyValue&)>;
    using Getter = std::function<PropertyValue(C&, int inIndex)>;

    PropertyEntry(int inNumber, IPWorks::ValueKind inKind, Setter inSet, Getter inGet,
                  bool inAnyThread = false)
        : number(inNumber), kind(inKind), set(std::move(inSet)), get(std::move(inGet)), anyThread(inAnyThread)
    {}

    int number;
    IPWorks::ValueKind kind;
    Setter set;  // empty: read-only
    Getter get;  // empty: write-only
    bool anyThread;
};

template <class C>
struct MethodEntry {
    using Runner = std::function<int(C&, MethodCall&)>;

    MethodEntry(int inNumber, Runner inRun, bool inAnyThread = false)
        : number(inNumber), run(std::move(inRun)), anyThread(inAnyThread)
    {}

    int number;
    Runner run;
    bool anyThread;
};

template <class C>
class ComponentTable {
public:
    ComponentTable(std::vector<PropertyEntry<C>> inProperties,
                   std::initializer_list<MethodEntry<C>> inMethods)
        : mProperties(std::move(inProperties)), mMethods(inMethods)
    {}

    const PropertyEntry<C>* FindProperty(int inNumber) const
    {
        for (const PropertyEntry<C>& entry : mProperties) {
            if (entry.number == inNumber)
                return &entry;
        }
        return nullptr;
    }
    const MethodEntry<C>* FindMethod(int inNumber) const
    {
        for (const MethodEntry<C>& entry : mMethods) {
            if (entry.number == inNumber)
                return &entry;
        }
        return nullptr;
    }
    // True when every property has the kind the numbers give it (a check for the component's tests).
    template <std::size_t N>
    bool MatchesKinds(const IPWorks::PropertyKind (&inKinds)[N]) const
    {
        for (const PropertyEntry<C>& entry : mProperties) {
            if (IPWorks::KindOfProperty(inKinds, entry.number) != entry.kind)
                return false;
        }
        return true;
    }

private:
    std::vector<PropertyEntry<C>> mProperties;
    std::vector<MethodEntry<C>> mMethods;
};

// Typed entries of properties without an index; an empty setter or getter makes the property
// read-only or write-only.
template <class C>
PropertyEntry<C> TextProperty(int inNumber, std::function<int(C&, const std::string&)> inSet,
                              std::function<std::string(C&)> inGet,
                              IPWorks::ValueKind inKind = IPWorks::ValueKind::kText)
{
    PropertyEntry<C> entry{inNumber, inKind, nullptr, nullptr};
    if (inSet)
        entry.set = [inSet](C& c, int, const PropertyValue& v) { return inSet(c, v.bytes); };
    if (inGet)
        entry.get = [inGet](C& c, int) { return PropertyValue{inGet(c), 0}; };
    return entry;
}

template <class C>
PropertyEntry<C> BytesProperty(int inNumber, std::function<int(C&, const std::string&)> inSet,
                               std::function<std::string(C&)> inGet)
{
    return TextProperty<C>(inNumber, std::move(inSet), std::move(inGet), IPWorks::ValueKind::kBytes);
}

template <class C>
PropertyEntry<C> IntProperty(int inNumber, std::function<int(C&, int)> inSet, std::function<int(C&)> inGet,
                             bool inAnyThread = false)
{
    PropertyEntry<C> entry{inNumber, IPWorks::ValueKind::kInt, nullptr, nullptr, inAnyThread};
    if (inSet)
        entry.set = [inSet](C& c, int, const PropertyValue& v) {
            return inSet(c, static_cast<int>(v.number));
        };
    if (inGet)
        entry.get = [inGet](C& c, int) { return PropertyValue{std::string(), inGet(c)}; };
    return entry;
}

template <class C>
PropertyEntry<C> Int64Property(int inNumber, std::function<int(C&, int64_t)> inSet,
                               std::function<int64_t(C&)> inGet)
{
    PropertyEntry<C> entry{inNumber, IPWorks::ValueKind::kInt64, nullptr, nullptr};
    if (inSet)
        entry.set = [inSet](C& c, int, const PropertyValue& v) { return inSet(c, v.number); };
    if (inGet)
        entry.get = [inGet](C& c, int) { return PropertyValue{std::string(), inGet(c)}; };
    return entry;
}

// The configuration method: value 0 is the text, a bare name's answer goes into value 1.
template <class C>
MethodEntry<C> ConfigMethod(int inNumber)
{
    return MethodEntry<C>{inNumber, [](C& c, MethodCall& call) {
                              std::string answer;
                              const int result = c.Configure(call.Text(0), answer);
                              if (result == IPWORKS_OK && !answer.empty())
                                  call.Answer(1, std::move(answer));
                              return result;
                          }};
}

}  // namespace IPWorksKit
