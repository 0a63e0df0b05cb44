#include "foundation/services/GProcessInfo.h"

namespace {

GProcessInfo* gInstance = nullptr;

}  // namespace

GProcessInfo* GProcessInfo::GetInstance()
{
    return gInstance;
}

void GProcessInfo::SetInstance(GProcessInfo* inInfo)
{
    delete gInstance;
    gInstance = inInfo;
}
