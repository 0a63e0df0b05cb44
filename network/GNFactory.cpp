#include "network/GNFactory.h"

namespace {

// Set and read on the main thread while the library starts and ends; creators only read it.
GNFactory* gFactory = nullptr;

}  // namespace

GNFactory::~GNFactory() = default;

GNFactory* GNFactory::GetInstance()
{
    return gFactory;
}

void GNFactory::SetInstance(GNFactory* inFactory)
{
    if (inFactory == gFactory)
        return;
    delete gFactory;
    gFactory = inFactory;
}
