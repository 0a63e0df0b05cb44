#include "foundation/core/platform/PMacPlatformEncodingFactory.h"

namespace {

class LockGuard {
public:
    explicit LockGuard(PUNIXMutexImp& inLock) : mLock(inLock) { mLock.Lock(); }
    ~LockGuard() { mLock.Unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    PUNIXMutexImp& mLock;
};

}  // namespace

PMacPlatformEncodingFactory::PMacPlatformEncodingFactory()
    : mCache(5)
{
}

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

CFStringEncoding PMacPlatformEncodingFactory::GetSystemEncodingNumber()
{
    // Linux: the system encoding is UTF-8.
    return kCFStringEncodingUTF8;
}

GPlatformEncoding* PMacPlatformEncodingFactory::GetSystemEncoding()
{
    LockGuard guard(mLock);
    const CFStringEncoding number = GetSystemEncodingNumber();
    if (mSystem != nullptr && number == mSystemEncodingNumber)
        return mSystem;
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
    LockGuard guard(mLock);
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

PMacPlatformEncoding* PMacPlatformEncodingFactory::GetEncoding(CFStringEncoding inEncoding)
{
    LockGuard guard(mLock);
    return GetEncodingLocked(inEncoding);
}

PMacPlatformEncoding* PMacPlatformEncodingFactory::GetEncodingLocked(CFStringEncoding inEncoding)
{
    if (PMacPlatformEncoding** cached = mCache.Lookup(inEncoding))
        return *cached;
    auto* encoding = new PMacPlatformEncoding(inEncoding);
    encoding->AddRef();
    mCache.Insert(inEncoding, encoding);
    return encoding;
}
