#include "foundation/core/PICUTextConverter.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GEncoding.h"
#include "foundation/core/GEncodingText.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace {

struct ConverterCloser {
    void operator()(UConverter* inConverter) const { ucnv_close(inConverter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first unreadable or unwritable character.
ConverterPtr OpenStrict(const char* inName)
{
    if (inName == nullptr)
        return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(inName, &error));
    if (U_FAILURE(error))
        return nullptr;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    return U_SUCCESS(error) ? std::move(converter) : nullptr;
}

}  // namespace

PICUTextConverter::PICUTextConverter(const char* inConverterName) : mConverterName(inConverterName) {}

int32 PICUTextConverter::ToUTF16(const GBuffer& inText, GBuffer& outUTF16) const
{
    outUTF16.SetLength(0);
    const int32 length = inText.GetLength();
    if (length == 0)
        return GEncoding::kExact;
    ConverterPtr converter = OpenStrict(mConverterName);
    if (!converter)
        return GEncoding::kFailed;
    // No supported encoding yields more than two units per byte.
    const int32 capacity = 2 * length + 2;
    auto* target = reinterpret_cast<UChar*>(GEncodingText::Prepare(outUTF16, 2 * capacity));
    UChar* targetStart = target;
    const auto* source = reinterpret_cast<const char*>(GEncodingText::Bytes(inText));
    UErrorCode error = U_ZERO_ERROR;
    ucnv_toUnicode(converter.get(), &target, targetStart + capacity, &source, source + length, nullptr, true,
                   &error);
    const int32 units = static_cast<int32>(target - targetStart);
    if (U_FAILURE(error) || units == 0) {
        outUTF16.SetLength(0);
        return GEncoding::kFailed;
    }
    outUTF16.SetLength(2 * units);
    return GEncoding::kExact;
}

int32 PICUTextConverter::FromUTF16(const GBuffer& inUTF16, GBuffer& outText) const
{
    outText.SetLength(0);
    const int32 units = inUTF16.GetLength() / 2;
    if (units == 0)
        return GEncoding::kExact;
    ConverterPtr converter = OpenStrict(mConverterName);
    if (!converter)
        return GEncoding::kFailed;
    const int32 capacity = units * UCNV_GET_MAX_BYTES_FOR_STRING(1, ucnv_getMaxCharSize(converter.get()));
    auto* target = reinterpret_cast<char*>(GEncodingText::Prepare(outText, capacity));
    char* targetStart = target;
    const auto* sourceStart = reinterpret_cast<const UChar*>(GEncodingText::Bytes(inUTF16));
    const UChar* source = sourceStart;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_fromUnicode(converter.get(), &target, targetStart + capacity, &source, sourceStart + units, nullptr,
                     true, &error);
    int32 converted = static_cast<int32>(source - sourceStart);
    if (U_FAILURE(error)) {
        // The stop leaves the offending character consumed; it was not written.
        UChar invalid[8];
        int8_t invalidLength = sizeof(invalid) / sizeof(invalid[0]);
        UErrorCode ignored = U_ZERO_ERROR;
        ucnv_getInvalidUChars(converter.get(), invalid, &invalidLength, &ignored);
        converted -= U_SUCCESS(ignored) ? invalidLength : 0;
    }
    outText.SetLength(static_cast<int32>(target - targetStart));
    if (converted <= 0) {
        outText.SetLength(0);
        return GEncoding::kFailed;
    }
    return converted < units ? GEncoding::kReplaced : GEncoding::kExact;
}
