#pragma once

#include "foundation/core/GHashTable.h"
#include "foundation/core/GPlatformEncodingFactory.h"
#include "foundation/core/PMacPlatformEncoding.h"
#include "foundation/core/PUNIXMutexImp.h"

// Keeps one platform encoding per encoding number for its own lifetime. Safe for
// concurrent requests: the cache and the stored encodings change under a lock.
class PMacPlatformEncodingFactory : public GPlatformEncodingFactory {
public:
    PMacPlatformEncodingFactory();
    ~PMacPlatformEncodingFactory() override;

    GPlatformEncoding* GetSystemEncoding() override;
    GPlatformEncoding* GetShiftJISEncoding() override;
    GPlatformEncoding* GetChineseSimplifiedEncoding() override;

    PMacPlatformEncoding* GetEncoding(CFStringEncoding inEncoding);

    static CFStringEncoding GetSystemEncodingNumber();

private:
    PMacPlatformEncoding* GetEncodingLocked(CFStringEncoding inEncoding);

    GHashTable<CFStringEncoding, PMacPlatformEncoding*> mCache;
    PMacPlatformEncoding* mJapanese = nullptr;
    CFStringEncoding mSystemEncodingNumber = 0xFFFFFFFF;
    PMacPlatformEncoding* mSystem = nullptr;
    PUNIXMutexImp mLock;
};
