#include "foundation/services/GSystemInfo.h"

namespace {

GSystemInfo* gInstance = nullptr;

}  // namespace

GSystemInfo* GSystemInfo::GetInstance()
{
    return gInstance;
}

void GSystemInfo::SetInstance(GSystemInfo* inInfo)
{
    delete gInstance;
    gInstance = inInfo;
}
