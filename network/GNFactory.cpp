#include "network/GNFactory.h"

namespace {

// Set and read on the main thread while the library starts and ends; creators only read it.
GNFactory* sInstance = nullptr;

}  // namespace

GNFactory::~GNFactory() = default;

GNFactory* GNFactory::GetInstance()
{
    return sInstance;
}

void GNFactory::SetInstance(GNFactory* inFactory)
{
    if (inFactory == sInstance)
        return;
    delete sInstance;
    sInstance = inFactory;
}
