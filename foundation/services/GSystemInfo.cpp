#include "foundation/services/GSystemInfo.h"

namespace {

GSystemInfo* gSystemInfo = nullptr;

}  // namespace

GSystemInfo* GSystemInfo::GetInstance()
{
    return gSystemInfo;
}

void GSystemInfo::SetInstance(GSystemInfo* inInfo)
{
    delete gSystemInfo;
    gSystemInfo = inInfo;
}
