#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNKitText.h"
#include "network/ipworks/GNIPWorksComponentBase.h"
#include "platform/ipworks/IPWorksClasses.h"

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

// Owns one component of the networking kit of class T (IPWorks::HTTP, IPWorks::WebUpload, ...,
// or a test binding such as IPWorks::Recording<IPWorks::HTTP>) and receives its events: kit
// event N reaches T::DispatchEvent, which calls T's handler for it; a class derived from this one
// overrides the handlers it needs (FireTransfer, ...) and may write in/out values of the record.
//
// The Kit... operations are the numbered kit calls (IPWorksNumbers.h gives the numbers). Each
// returns the kit's result code, 0 on success. An exception thrown by an event handler never
// crosses the kit: it is kept, the kit is asked to abort the operation, and the call that
// delivered the event throws it once the kit has returned.
template <class T>
class GNIPWorksComponent : public GNIPWorksComponentBase, public T {
public:
    GNIPWorksComponent()
    {
        void* handle = T::EntryPoints::Create(&DeliverEvent, static_cast<GNIPWorksComponent*>(this));
        if (handle == nullptr)
            throw GNException(
                GNErrorID::kInternal,
                GString("the networking kit could not create its component ") + GString(T::kName), GString());
        T::SetKitHandle(handle);
    }

    ~GNIPWorksComponent() override { T::EntryPoints::Destroy(T::GetKitHandle()); }

    // A text as its bytes plus the terminating NUL.
    int KitSetText(int32 inProperty, const GBuffer& inText, int32 inIndex = 0)
    {
        const std::string text = GNBufferToKitText(inText);
        return Checked(T::EntryPoints::Set(T::GetKitHandle(), inProperty, inIndex, text.c_str(), 0));
    }
    // Bytes with their count.
    int KitSetBytes(int32 inProperty, const GBuffer& inBytes, int32 inIndex = 0)
    {
        return Checked(T::EntryPoints::Set(T::GetKitHandle(), inProperty, inIndex, inBytes.GetData(),
                                           inBytes.GetLength()));
    }
    int KitSetInt(int32 inProperty, int32 inValue, int32 inIndex = 0)
    {
        void* value = reinterpret_cast<void*>(static_cast<intptr_t>(inValue));
        return Checked(T::EntryPoints::Set(T::GetKitHandle(), inProperty, inIndex, value, 0));
    }
    int KitSetInt64(int32 inProperty, int64 inValue, int32 inIndex = 0)
    {
        const int64_t value = inValue;
        return Checked(T::EntryPoints::Set(T::GetKitHandle(), inProperty, inIndex, &value, 0));
    }

    // A text up to its NUL.
    GBuffer KitGetText(int32 inProperty, int32 inIndex = 0)
    {
        const void* text = T::EntryPoints::Get(T::GetKitHandle(), inProperty, inIndex, nullptr, nullptr);
        RethrowEventFailure();
        return GNKitTextToBuffer(static_cast<const char*>(text));
    }
    // Bytes with the count the kit gives, zero bytes included.
    GBuffer KitGetBytes(int32 inProperty, int32 inIndex = 0)
    {
        int length = 0;
        const void* bytes = T::EntryPoints::Get(T::GetKitHandle(), inProperty, inIndex, &length, nullptr);
        RethrowEventFailure();
        return bytes == nullptr || length <= 0 ? GBuffer() : GBuffer(static_cast<const char*>(bytes), length);
    }
    int32 KitGetInt(int32 inProperty, int32 inIndex = 0)
    {
        void* value = T::EntryPoints::Get(T::GetKitHandle(), inProperty, inIndex, nullptr, nullptr);
        RethrowEventFailure();
        return static_cast<int32>(reinterpret_cast<intptr_t>(value));
    }
    int64 KitGetInt64(int32 inProperty, int32 inIndex = 0)
    {
        int64_t value = 0;
        T::EntryPoints::Get(T::GetKitHandle(), inProperty, inIndex, nullptr, &value);
        RethrowEventFailure();
        return value;
    }

    // A method with text values (sent with length 0). Afterwards each entry of ioValues holds
    // what the kit left in it, so a method's answer text can be read back.
    int KitDo(int32 inMethod, GTable<GBuffer>& ioValues)
    {
        std::vector<std::string> texts;
        for (const GBuffer& value : ioValues)
            texts.push_back(GNBufferToKitText(value));
        std::vector<void*> values;
        for (std::string& text : texts)
            values.push_back(text.data());
        std::vector<int> lengths(values.size(), 0);
        const int result = T::EntryPoints::Do(T::GetKitHandle(), inMethod, static_cast<int>(values.size()),
                                              values.data(), lengths.data(), nullptr);
        for (int32 i = 0; i < ioValues.GetCount(); ++i)
            ioValues[i] = GNKitTextToBuffer(static_cast<const char*>(values[i]));
        return Checked(result);
    }
    int KitDo(int32 inMethod, std::initializer_list<GBuffer> inValues = {})
    {
        GTable<GBuffer> values;
        for (const GBuffer& value : inValues)
            values.Append(value);
        return KitDo(inMethod, values);
    }
    // One configuration text, "Name=Value", through T's configuration method.
    int KitConfig(const GBuffer& inSetting) { return KitDo(T::kConfigMethod, {inSetting}); }
    // A method without values that another thread may call while an operation runs (an
    // interrupt): it touches nothing that the running operation uses here.
    int KitInterrupt(int32 inMethod)
    {
        return T::EntryPoints::Do(T::GetKitHandle(), inMethod, 0, nullptr, nullptr, nullptr);
    }

    // The kit's description of the last call, in UTF-8, and its code.
    GString KitGetLastError() { return GNKitTextToString(T::EntryPoints::GetLastError(T::GetKitHandle())); }
    int32 KitGetLastErrorCode() { return T::EntryPoints::GetLastErrorCode(T::GetKitHandle()); }

private:
    // The callback's answer that makes the kit abort the running operation.
    static constexpr int kAbortOperation = 1;

    int Checked(int inResult)
    {
        RethrowEventFailure();
        return inResult;
    }

    static int DeliverEvent(void* inContext, int inId, int inCount, void** ioValues, int* inLengths,
                            void*) noexcept
    {
        auto* self = static_cast<GNIPWorksComponent*>(inContext);
        IPWorks::EventRecord event(inId, inCount, ioValues, inLengths, &T::EntryPoints::EventText);
        try {
            return self->T::DispatchEvent(event);
        } catch (...) {
            self->KeepEventFailure(std::current_exception());
            return kAbortOperation;
        }
    }
};
