/*
 * Adapts a component class to the flat C interface. Create and Destroy own the object behind a
 * void* handle. Set, Get and Do look the number up in the class's static table, decode the raw
 * value, run the typed operation and record the outcome as the last error. Entries marked
 * anyThread take a path that neither records nor touches the last error. Every entry point is
 * noexcept: exceptions become IPWORKS_ERROR_INTERNAL or a null result. IPWORKS_EXPORT_COMPONENT
 * stamps out the named exports over this template.
 */
#pragma once

#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/KitComponent.h"
#include "platform/ipworks/KitTable.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>

namespace IPWorksKit {

// The numeric entry points of component class C: each call finds the number in C::Table(),
// decodes the C values into typed ones, runs the typed operation and records the outcome as the
// handle's last error. Nothing thrown inside a component leaves an entry point.
//
// C derives from Component, is constructible from a ComponentSetup and has a static
// `const ComponentTable<C>& Table()`.
template <class C>
class Facade {
public:
    static void* Create(const char* inName, IPWorksEventCallback inCallback, void* inContext) noexcept
    {
        try {
            // Any exception from construction, bad_alloc included, becomes a null handle, since
            // there is no object yet to hold a last error.
            return new C(ComponentSetup{inName, inCallback, inContext});
        } catch (...) {
            return nullptr;
        }
    }

    static int Destroy(void* inHandle) noexcept
    {
        if (inHandle == nullptr)
            return IPWORKS_ERROR_INVALID_HANDLE;
        // The cast is only correct for a handle that Create of this same class returned.
        delete static_cast<C*>(inHandle);
        return IPWORKS_OK;
    }

    static int Set(void* inHandle, int inProperty, int inIndex, const void* inValue, int inLength) noexcept
    {
        C* component = static_cast<C*>(inHandle);
        if (component == nullptr)
            return IPWORKS_ERROR_INVALID_HANDLE;
        const PropertyEntry<C>* side = C::Table().FindProperty(inProperty);
        // Only anyThread entries with a setter take this path. The setter's code is returned but
        // not stored, and a value that fails to decode returns INVALID_VALUE without touching the
        // last error.
        if (side != nullptr && side->anyThread && side->set) {
            PropertyValue value;
            if (!Decode(side->kind, inValue, inLength, value))
                return IPWORKS_ERROR_INVALID_VALUE;
            return Unrecorded([&] { return side->set(*component, inIndex, value); });
        }
        return Guarded(*component, [&] {
            // The number is looked up again inside Guarded, so an unknown number goes to
            // RefuseProperty, which a subclass may override.
            const PropertyEntry<C>* entry = C::Table().FindProperty(inProperty);
            if (entry == nullptr)
                return component->RefuseProperty(inProperty);
            if (!entry->set)
                return component->Fail(IPWORKS_ERROR_READ_ONLY,
                                       Describe(*component, "property", inProperty) + " is read-only");
            PropertyValue value;
            if (!Decode(entry->kind, inValue, inLength, value))
                return component->Fail(IPWORKS_ERROR_INVALID_VALUE,
                                       "No value for " + Describe(*component, "property", inProperty));
            // Clearing first matters. If an earlier call left code 5 and this setter returns 5
            // without calling Fail, Settle would otherwise see matching codes and keep the old
            // text.
            component->Succeed();
            // The setter receives the Set's index together with the decoded value, and its code is
            // what the caller gets back.
            return Settle(*component, entry->set(*component, inIndex, value));
        });
    }

    static void* Get(void* inHandle, int inProperty, int inIndex, int* outLength, int64_t* outValue) noexcept
    {
        // Zeroed up front so every path, a null handle or an int result included, leaves a defined
        // length.
        if (outLength != nullptr)
            *outLength = 0;
        C* component = static_cast<C*>(inHandle);
        if (component == nullptr)
            return nullptr;
        void* result = nullptr;
        const PropertyEntry<C>* side = C::Table().FindProperty(inProperty);
        // Only int-kind getters take the unrecorded path. Text and bytes getters always go through
        // Encode and the component's returned-text buffer.
        if (side != nullptr && side->anyThread && side->get && side->kind == IPWorks::ValueKind::kInt) {
            Unrecorded([&] {
                const PropertyValue value = side->get(*component, inIndex);
                if (outValue != nullptr)
                    *outValue = value.number;
                // The int is returned in the pointer itself as well as through outValue.
                result = reinterpret_cast<void*>(static_cast<intptr_t>(value.number));
                return IPWORKS_OK;
            });
            return result;
        }
        Guarded(*component, [&] {
            const PropertyEntry<C>* entry = C::Table().FindProperty(inProperty);
            if (entry == nullptr)
                return component->RefuseProperty(inProperty);
            if (!entry->get)
                return component->Fail(IPWORKS_ERROR_WRITE_ONLY,
                                       Describe(*component, "property", inProperty) + " is write-only");
            // Reading is no operation: the last error still tells how the last request went.
            result = Encode(*component, entry->kind, entry->get(*component, inIndex), outLength, outValue);
            return int(IPWORKS_OK);
        });
        // Null comes back for an unknown or write-only property, for an int64 property, and after
        // a caught exception. For an int64 property, outValue still carries the number through
        // Encode.
        return result;
    }

    static int Do(void* inHandle, int inMethod, int inCount, void** ioValues, int* inLengths,
                  int64_t* outResult) noexcept
    {
        C* component = static_cast<C*>(inHandle);
        if (component == nullptr)
            return IPWORKS_ERROR_INVALID_HANDLE;
        const MethodEntry<C>* side = C::Table().FindMethod(inMethod);
        if (side != nullptr && side->anyThread) {
            MethodCall call(*component, inCount, ioValues, inLengths, outResult);
            // The method's own code goes back unchanged; neither Settle nor Guarded sees it.
            return Unrecorded([&] { return side->run(*component, call); });
        }
        // Lookup and run both happen inside Guarded, so an exception from either is recorded as an
        // INTERNAL error.
        return Guarded(*component, [&] {
            const MethodEntry<C>* entry = C::Table().FindMethod(inMethod);
            if (entry == nullptr)
                return component->RefuseMethod(inMethod);
            MethodCall call(*component, inCount, ioValues, inLengths, outResult);
            return Settle(*component, entry->run(*component, call));
        });
    }

    static const char* GetLastError(void* inHandle) noexcept
    {
        // A null handle reads as an empty text rather than null. The text stays valid until the
        // next call on this handle that records an outcome.
        return inHandle == nullptr ? "" : static_cast<C*>(inHandle)->LastErrorText();
    }

    static int GetLastErrorCode(void* inHandle) noexcept
    {
        return inHandle == nullptr ? IPWORKS_ERROR_INVALID_HANDLE
                                   : static_cast<C*>(inHandle)->LastErrorCode();
    }

private:
    // Entries marked anyThread: nothing is recorded as the handle's last error.
    template <class Body>
    static int Unrecorded(Body&& inBody) noexcept
    {
        try {
            // Any exception collapses to INTERNAL, because on this path there is no last error to
            // hold its text.
            return inBody();
        } catch (...) {
            return IPWORKS_ERROR_INTERNAL;
        }
    }

    template <class Body>
    static int Guarded(Component& ioComponent, Body&& inBody) noexcept
    {
        try {
            return inBody();
        } catch (const std::bad_alloc&) {
            // bad_alloc must be caught before std::exception, which it derives from; otherwise
            // this handler would never be reached and the fixed text would be lost.
            return FailQuietly(ioComponent, "out of memory");
        } catch (const std::exception& e) {
            return FailQuietly(ioComponent, e.what());
        } catch (...) {
            return FailQuietly(ioComponent, "unexpected failure");
        }
    }

    static int FailQuietly(Component& ioComponent, const char* inWhat) noexcept
    {
        try {
            // Building the message can itself throw. The fallback stores the code with an empty
            // text, which needs no allocation.
            return ioComponent.Fail(IPWORKS_ERROR_INTERNAL, ioComponent.Name() + ": " + inWhat);
        } catch (...) {
            return ioComponent.Fail(IPWORKS_ERROR_INTERNAL, std::string());
        }
    }

    // A typed operation that returned a code without describing it still leaves a last error.
    static int Settle(Component& ioComponent, int inResult)
    {
        // Example: Set cleared the code to 0 and the operation returns 151, so 0 != 151 and the
        // text becomes "<Name>: error 151". If the operation had already called Fail(151, ...),
        // its own text is kept.
        if (inResult != IPWORKS_OK && ioComponent.LastErrorCode() != inResult)
            ioComponent.Fail(inResult, ioComponent.Name() + ": error " + std::to_string(inResult));
        return inResult;
    }

    static std::string Describe(const Component& inComponent, const char* inWhat, int inNumber)
    {
        return inComponent.Name() + " " + inWhat + " " + std::to_string(inNumber);
    }

    static bool Decode(IPWorks::ValueKind inKind, const void* inValue, int inLength, PropertyValue& outValue)
    {
        const char* bytes = static_cast<const char*>(inValue);
        switch (inKind) {
        case IPWorks::ValueKind::kInt:
            // An int arrives in the pointer itself, so a null pointer is simply 0 and never fails.
            outValue.number = static_cast<int>(reinterpret_cast<intptr_t>(inValue));
            return true;
        case IPWorks::ValueKind::kInt64:
            if (inValue == nullptr)
                return false;
            outValue.number = *static_cast<const int64_t*>(inValue);
            return true;
        case IPWorks::ValueKind::kBytes:
            // A null pointer counts as empty bytes only when the length is 0 or negative.
            if (inValue == nullptr)
                return inLength <= 0;
            outValue.bytes.assign(bytes, static_cast<std::size_t>(inLength > 0 ? inLength : 0));
            return true;
        case IPWorks::ValueKind::kText:
            // A positive length takes that many bytes, zero or less means NUL-terminated, and a
            // null pointer leaves the value empty and still succeeds.
            if (inValue != nullptr)
                outValue.bytes = inLength > 0 ? std::string(bytes, static_cast<std::size_t>(inLength))
                                              : std::string(bytes);
            return true;
        case IPWorks::ValueKind::kUnknown:
            break;
        }
        return false;
    }

    static void* Encode(Component& ioComponent, IPWorks::ValueKind inKind, PropertyValue inValue,
                        int* outLength, int64_t* outValue)
    {
        // outValue receives the number for every kind, and for an int64 property it is the only
        // result, since that case returns null.
        if (outValue != nullptr)
            *outValue = inValue.number;
        switch (inKind) {
        case IPWorks::ValueKind::kInt:
            return reinterpret_cast<void*>(static_cast<intptr_t>(inValue.number));
        case IPWorks::ValueKind::kText:
        case IPWorks::ValueKind::kBytes:
            if (outLength != nullptr)
                *outLength = static_cast<int>(inValue.bytes.size());
            // The bytes move into the component's returned-text buffer. The pointer stays good
            // until the next ReturnText on this handle.
            return const_cast<char*>(ioComponent.ReturnText(std::move(inValue.bytes)));
        case IPWorks::ValueKind::kInt64:
        case IPWorks::ValueKind::kUnknown:
            break;
        }
        return nullptr;
    }
};

}  // namespace IPWorksKit

// Defines the exported entry points IPWorks_<Name>_... over component class Class.
#define IPWORKS_EXPORT_COMPONENT(Name, Class)                                                                \
    extern "C" {                                                                                             \
    IPWORKS_API void* IPWorks_##Name##_Create(IPWorksEventCallback callback, void* context)                  \
    {                                                                                                        \
        return IPWorksKit::Facade<Class>::Create(#Name, callback, context);                                  \
    }                                                                                                        \
    IPWORKS_API int IPWorks_##Name##_Destroy(void* component)                                                \
    {                                                                                                        \
        return IPWorksKit::Facade<Class>::Destroy(component);                                                \
    }                                                                                                        \
    IPWORKS_API int IPWorks_##Name##_Set(void* component, int property, int index, const void* value,        \
                                         int length)                                                         \
    {                                                                                                        \
        return IPWorksKit::Facade<Class>::Set(component, property, index, value, length);                    \
    }                                                                                                        \
    IPWORKS_API void* IPWorks_##Name##_Get(void* component, int property, int index, int* length,            \
                                           int64_t* value)                                                   \
    {                                                                                                        \
        return IPWorksKit::Facade<Class>::Get(component, property, index, length, value);                    \
    }                                                                                                        \
    IPWORKS_API int IPWorks_##Name##_Do(void* component, int method, int count, void** values, int* lengths, \
                                        int64_t* result)                                                     \
    {                                                                                                        \
        return IPWorksKit::Facade<Class>::Do(component, method, count, values, lengths, result);             \
    }                                                                                                        \
    IPWORKS_API const char* IPWorks_##Name##_GetLastError(void* component)                                   \
    {                                                                                                        \
        return IPWorksKit::Facade<Class>::GetLastError(component);                                           \
    }                                                                                                        \
    IPWORKS_API int IPWorks_##Name##_GetLastErrorCode(void* component)                                       \
    {                                                                                                        \
        return IPWorksKit::Facade<Class>::GetLastErrorCode(component);                                       \
    }                                                                                                        \
    }
