#include "foundation/core/GPathName.h"
#include "foundation/services/GPrefs.h"

namespace {

constexpr int kPathKind = 1;

}  // namespace

void GPrefs::GetPath(const GBuffer& inSection, const GBuffer& inKey, GPathName& outPath)
{
    GString text = GetValue(inSection, inKey);
    if (AnyPathResolver(kPathKind))
        ExpandPath(kPathKind, text);
    outPath.SetPath(text);
}

void GPrefs::SetPath(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, const GPathName& inPath)
{
    GString text = inPath.GetPlatformPath();
    if (AnyPathResolver(kPathKind))
        CollapsePath(kPathKind, text);
    SetValue(inLevel, inSection, inKey, text);
}
