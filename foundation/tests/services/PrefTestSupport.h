#pragma once

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "foundation/services/GPrefs.h"

#include <string>

// Plain-string views of preference values for readable assertions.
inline std::string PrefText(const GString& inValue)
{
    GBuffer bytes = inValue.ToBuffer(GASCIIEncoding::GetDefault());
    return std::string(bytes.GetCString(), size_t(bytes.GetLength()));
}

// Every test of the manager starts and ends with no store installed.
class PrefsManagerScope {
public:
    PrefsManagerScope() { Clear(); }
    ~PrefsManagerScope() { Clear(); }
    PrefsManagerScope(const PrefsManagerScope&) = delete;
    PrefsManagerScope& operator=(const PrefsManagerScope&) = delete;

private:
    static void Clear()
    {
        for (int32 level :
             {GPrefs::kSharedLevel, GPrefs::kUserLevel, GPrefs::kMachineLevel, GPrefs::kDefaultsLevel})
            GPrefs::RemoveModule(level);
    }
};
