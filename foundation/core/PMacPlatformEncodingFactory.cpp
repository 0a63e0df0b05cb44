/*
 * Hands out one PMacPlatformEncoding per encoding number, made on first request and cached until
 * the factory goes. The cache holds one reference to each entry, and mSystem and mJapanese each
 * hold one more on the entry they point to; the destructor drops all of these. Every public lookup
 * takes mLock and then calls GetEncodingLocked, which expects that lock to be held already.
 */
#include "foundation/core/PMacPlatformEncodingFactory.h"

// The cache is made with 5 as its size argument.
PMacPlatformEncodingFactory::PMacPlatformEncodingFactory() : mCache(5) {}

PMacPlatformEncodingFactory::~PMacPlatformEncodingFactory()
{
    if (mSystem != nullptr)
        mSystem->Release();
    if (mJapanese != nullptr)
        mJapanese->Release();
    // Every entry of the cache holds one reference.
    for (int32 slot = 0; slot < mCache.GetCapacity(); ++slot) {
        if (mCache.IsOccupied(slot))
            mCache.GetValue(slot)->Release();
    }
}

// The same number on every call, so after the first call GetSystemEncoding returns the stored
// encoding.
CFStringEncoding PMacPlatformEncodingFactory::GetSystemEncodingNumber()
{
    // Linux: the system encoding is UTF-8.
    return kCFStringEncodingUTF8;
}

GPlatformEncoding* PMacPlatformEncodingFactory::GetSystemEncoding()
{
    PUNIXMutexLocker locker(mLock);
    const CFStringEncoding number = GetSystemEncodingNumber();
    if (mSystem != nullptr && number == mSystemEncodingNumber)
        return mSystem;
    // The new encoding gets its extra reference before the old one loses its own, so the swap
    // never leaves mSystem without a reference.
    PMacPlatformEncoding* encoding = GetEncodingLocked(number);
    mSystemEncodingNumber = number;
    encoding->AddRef();
    if (mSystem != nullptr)
        mSystem->Release();
    mSystem = encoding;
    return mSystem;
}

GPlatformEncoding* PMacPlatformEncodingFactory::GetShiftJISEncoding()
{
    PUNIXMutexLocker locker(mLock);
    // Pinned on first use only; later calls skip the cache.
    if (mJapanese == nullptr) {
        mJapanese = GetEncodingLocked(kCFStringEncodingMacJapanese);
        mJapanese->AddRef();
    }
    return mJapanese;
}

GPlatformEncoding* PMacPlatformEncodingFactory::GetChineseSimplifiedEncoding()
{
    return GetEncoding(kCFStringEncodingDOSChineseSimplif);
}

// The pointer carries no reference for the caller; the cache's reference keeps it alive while the
// factory lives.
PMacPlatformEncoding* PMacPlatformEncodingFactory::GetEncoding(CFStringEncoding inEncoding)
{
    PUNIXMutexLocker locker(mLock);
    return GetEncodingLocked(inEncoding);
}

// Caller must hold mLock. A new entry gets one reference, which belongs to the cache.
PMacPlatformEncoding* PMacPlatformEncodingFactory::GetEncodingLocked(CFStringEncoding inEncoding)
{
    if (PMacPlatformEncoding** cached = mCache.Lookup(inEncoding))
        return *cached;
    auto* encoding = new PMacPlatformEncoding(inEncoding);
    encoding->AddRef();
    mCache.Insert(inEncoding, encoding);
    return encoding;
}
