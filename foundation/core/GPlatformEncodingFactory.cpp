#include "foundation/core/GPlatformEncodingFactory.h"

#include <atomic>

namespace {

std::atomic<GPlatformEncodingFactory*> sFactory{nullptr};

}  // namespace

GPlatformEncodingFactory::~GPlatformEncodingFactory() = default;

void GPlatformEncodingFactory::SetFactory(GPlatformEncodingFactory* inFactory)
{
    delete sFactory.exchange(inFactory);
}

GPlatformEncodingFactory* GPlatformEncodingFactory::GetFactory()
{
    return sFactory.load();
}

GPlatformEncoding* GetSystemEncoding()
{
    return GPlatformEncodingFactory::GetFactory()->GetSystemEncoding();
}

GPlatformEncoding* GetShiftJISEncoding()
{
    return GPlatformEncodingFactory::GetFactory()->GetShiftJISEncoding();
}
