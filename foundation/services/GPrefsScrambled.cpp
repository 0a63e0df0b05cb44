#include "foundation/core/GStringUtilities.h"
#include "foundation/services/GPrefs.h"

GString GPrefs::GetScrambled(const GBuffer& inSection, const GBuffer& inKey)
{
    return GStringUtilities::DecryptStringFromHex(GetValue(inSection, inKey));
}

int32 GPrefs::GetScrambledInt(const GBuffer& inSection, const GBuffer& inKey)
{
    return GetScrambled(inSection, inKey).ToInt();
}

void GPrefs::SetScrambled(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey,
                          const GString& inValue)
{
    SetValue(inLevel, inSection, inKey, GStringUtilities::EncryptStringToHex(inValue));
}

void GPrefs::SetScrambledInt(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, int32 inValue)
{
    GString text;
    text.AssignInt(inValue);
    SetScrambled(inLevel, inSection, inKey, text);
}
