#include "foundation/core/GMessageText.h"

#include "foundation/core/GPathName.h"

#include <cstring>

namespace {

template <class T>
const T& ValueOf(const GMessageText::Argument& inArgument)
{
    return *static_cast<const T*>(inArgument.value);
}

bool ArgumentsEqual(const GMessageText::Argument& inA, const GMessageText::Argument& inB)
{
    if (inA.kind != inB.kind)
        return false;
    switch (inA.kind) {
    case GMessageText::kStringID:
    case GMessageText::kInteger:
        return ValueOf<int32>(inA) == ValueOf<int32>(inB);
    case GMessageText::kString:
        return ValueOf<GString>(inA) == ValueOf<GString>(inB);
    case GMessageText::kPath:
        return ValueOf<GPathName>(inA) == ValueOf<GPathName>(inB);
    case GMessageText::kMessage:
        return ValueOf<GMessageText>(inA) == ValueOf<GMessageText>(inB);
    case GMessageText::kReal:
        return ValueOf<double>(inA) == ValueOf<double>(inB);
    default:
        return true;
    }
}

// 64-bit FNV-1a over the value's bytes (each sign-extended), folded to 32 bits;
// both zeros hash as 0 so that hashing agrees with comparison.
uint32 HashReal(double inValue)
{
    if (inValue == 0.0)
        return 0;
    unsigned char bytes[sizeof(double)];
    std::memcpy(bytes, &inValue, sizeof bytes);
    uint64 hash = 14695981039346656037ull;
    for (unsigned char byte : bytes) {
        hash ^= uint64(int64(static_cast<signed char>(byte)));
        hash *= 1099511628211ull;
    }
    return uint32(hash ^ (hash >> 32));
}

uint32 HashArgument(const GMessageText::Argument& inArgument)
{
    switch (inArgument.kind) {
    case GMessageText::kStringID:
    case GMessageText::kInteger:
        return uint32(ValueOf<int32>(inArgument));
    case GMessageText::kString:
        return ValueOf<GString>(inArgument).Hash();
    case GMessageText::kPath:
        return ValueOf<GPathName>(inArgument).Hash();
    case GMessageText::kMessage:
        return ValueOf<GMessageText>(inArgument).Hash();
    case GMessageText::kReal:
        return HashReal(ValueOf<double>(inArgument));
    default:
        return 0;
    }
}

}  // namespace

bool GMessageText::operator==(const GMessageText& inOther) const
{
    if (mID != inOther.mID || !(mText == inOther.mText)
        || mArguments.GetCount() != inOther.mArguments.GetCount())
        return false;
    for (int32 i = 0; i < mArguments.GetCount(); ++i) {
        if (!ArgumentsEqual(mArguments[i], inOther.mArguments[i]))
            return false;
    }
    return true;
}

uint32 GMessageText::Hash() const
{
    uint32 hash = uint32(mID) ^ mText.Hash();
    for (const Argument& argument : mArguments)
        hash ^= HashArgument(argument);
    return hash;
}

int32 GMessageText::GetFirstID() const
{
    if (mID != 0)
        return mID;
    for (const Argument& argument : mArguments) {
        int32 id = 0;
        if (argument.kind == kStringID)
            id = ValueOf<int32>(argument);
        else if (argument.kind == kMessage)
            id = ValueOf<GMessageText>(argument).GetFirstID();
        if (id != 0)
            return id;
    }
    return 0;
}
