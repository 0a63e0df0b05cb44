#include "foundation/services/GProcessInfo.h"

namespace {

GProcessInfo* gProcessInfo = nullptr;

}  // namespace

GProcessInfo* GProcessInfo::GetInstance()
{
    return gProcessInfo;
}

void GProcessInfo::SetInstance(GProcessInfo* inInfo)
{
    delete gProcessInfo;
    gProcessInfo = inInfo;
}
