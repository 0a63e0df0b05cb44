/*
 * Keeps one process-wide normaliser function pointer, switched on and off by a counted install.
 * The mutex serialises changes to the count, while the atomic pointer lets callers read the
 * normaliser without taking the lock.
 */
#include "foundation/core/PMacStringNormalizer.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GEncodingText.h"
#include "foundation/core/PUNIXMutexImp.h"

#include <unicode/unorm2.h>

#include <atomic>

namespace {

// Linux stand-in for the platform's normalisation: ICU's NFC and NFKC.
void NormalizeWithICU(GBuffer& ioUTF16, bool inCompatibility)
{
    // The buffer holds UTF-16 as bytes; an odd trailing byte is ignored.
    const int32 units = ioUTF16.GetLength() / 2;
    if (units == 0)
        return;
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* normalizer =
        inCompatibility ? unorm2_getNFKCInstance(&error) : unorm2_getNFCInstance(&error);
    if (U_FAILURE(error))
        return;
    const auto* source = reinterpret_cast<const UChar*>(GEncodingText::Bytes(ioUTF16));
    // Text already in the requested form is left as it is, with no copy made.
    if (unorm2_quickCheck(normalizer, source, units, &error) == UNORM_YES && U_SUCCESS(error))
        return;
    // ICU calls do nothing when they are given an error code that already holds a failure, so the
    // code is reset before each call.
    error = U_ZERO_ERROR;
    // Asking with no target yields the needed length, together with U_BUFFER_OVERFLOW_ERROR. For
    // example, "e" followed by U+0301 (2 units) needs 1 unit under NFC.
    const int32 needed = unorm2_normalize(normalizer, source, units, nullptr, 0, &error);
    if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error))
        return;
    GBuffer normalized;
    auto* target = reinterpret_cast<UChar*>(GEncodingText::Prepare(normalized, 2 * needed));
    error = U_ZERO_ERROR;
    unorm2_normalize(normalizer, source, units, target, needed, &error);
    // The input is replaced only on success, so a failure leaves the text untouched.
    if (U_SUCCESS(error))
        ioUTF16.Swap(normalized);
}

PUNIXMutexImp& InstallLock()
{
    // A function-local static, built on its first use.
    static PUNIXMutexImp lock;
    return lock;
}

int sInstallCount = 0;
std::atomic<PMacStringNormalizerProc> sNormalizer{nullptr};

}  // namespace

void PMacInstallStringNormalizer()
{
    PUNIXMutexLocker locker(InstallLock());
    if (sInstallCount++ == 0)
        sNormalizer.store(NormalizeWithICU);
}

void PMacRemoveStringNormalizer()
{
    PUNIXMutexLocker locker(InstallLock());
    // An extra remove cannot push the count below zero; only the step from 1 to 0 clears the
    // pointer.
    if (sInstallCount > 0 && --sInstallCount == 0)
        sNormalizer.store(nullptr);
}

PMacStringNormalizerProc PMacGetStringNormalizer()
{
    return sNormalizer.load();
}
