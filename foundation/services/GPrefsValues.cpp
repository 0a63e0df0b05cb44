#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GDateTime.h"
#include "foundation/core/GPlatformEncoding.h"
#include "foundation/core/GPlatformEncodingFactory.h"
#include "foundation/services/GPrefs.h"

void GPrefs::GetString(const GBuffer& inSection, const GBuffer& inKey, GString& outValue)
{
    outValue = GetValue(inSection, inKey);
}

int32 GPrefs::GetInt(const GBuffer& inSection, const GBuffer& inKey)
{
    return GetValue(inSection, inKey).ToInt();
}

void GPrefs::GetInt(const GBuffer& inSection, const GBuffer& inKey, int32& outValue)
{
    outValue = GetInt(inSection, inKey);
}

bool GPrefs::GetBool(const GBuffer& inSection, const GBuffer& inKey)
{
    return GetValue(inSection, inKey) == GString("true");
}

void GPrefs::GetBool(const GBuffer& inSection, const GBuffer& inKey, bool& outValue)
{
    outValue = GetBool(inSection, inKey);
}

double GPrefs::GetReal(const GBuffer& inSection, const GBuffer& inKey)
{
    return GetValue(inSection, inKey).ToReal();
}

void GPrefs::GetReal(const GBuffer& inSection, const GBuffer& inKey, double& outValue)
{
    outValue = GetReal(inSection, inKey);
}

bool GPrefs::GetDate(const GBuffer& inSection, const GBuffer& inKey, GDateTime& outDate)
{
    GBuffer text = GetValue(inSection, inKey).ToBuffer(GetSystemEncoding());
    return outDate.SetFromPDFDate(text) != 0;
}

GDateTime GPrefs::GetDate(const GBuffer& inSection, const GBuffer& inKey)
{
    GDateTime date(true);
    GetDate(inSection, inKey, date);
    return date;
}

void GPrefs::SetInt(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, int32 inValue)
{
    GString text;
    text.AssignInt(inValue);
    SetValue(inLevel, inSection, inKey, text);
}

void GPrefs::SetBool(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, bool inValue)
{
    SetValue(inLevel, inSection, inKey, GString(inValue ? "true" : "false"));
}

void GPrefs::SetReal(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, double inValue)
{
    GString text;
    text.AssignReal(inValue);
    SetValue(inLevel, inSection, inKey, text);
}

void GPrefs::SetCString(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, const char* inValue)
{
    SetValue(inLevel, inSection, inKey,
             GString(inValue, GASCIIEncoding::GetDefault(), GString::kKeepEncoding));
}

void GPrefs::SetDate(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, const GDateTime& inDate)
{
    GBuffer text;
    inDate.GetPDFDate(text);
    SetValue(inLevel, inSection, inKey, GString(text, GetSystemEncoding(), GString::kKeepEncoding));
}
