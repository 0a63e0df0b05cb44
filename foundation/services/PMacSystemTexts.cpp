#include "foundation/services/PMacSystemTexts.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GString.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/services/PLinuxHardware.h"
#include "foundation/services/PLinuxSystem.h"

#include <string>

namespace {

void AssignUTF8(GString& outText, const std::string& inText)
{
    outText = GString(inText.data(), int(inText.size()), GUTF8Encoding::GetDefault(), GString::kToUnicode);
}

}  // namespace

void PMacGetProcessorBrand(GString& outBrand)
{
    AssignUTF8(outBrand, PLinux::GetProcessorBrand());
}

bool PMacGetHostName(GString& outName)
{
    AssignUTF8(outName, PLinux::GetHostName());
    return true;
}

bool PMacGetUserName(GString& outName)
{
    std::string name;
    if (!PLinux::GetUserName(name))
        return false;
    AssignUTF8(outName, name);
    return true;
}

bool PMacGetUserFullName(GString& outName)
{
    std::string name;
    if (!PLinux::GetUserFullName(name))
        return false;
    AssignUTF8(outName, name);
    return true;
}

bool PMacGetMACAddresses(GTable<GString>& outAddresses)
{
    outAddresses.RemoveAll();
    const auto addresses = PLinux::GetHardwareAddresses();
    for (const PLinux::HardwareAddress& address : addresses) {
        const std::string text = PLinux::FormatHardwareAddress(address);
        outAddresses.Append(
            GString(text.data(), int(text.size()), GASCIIEncoding::GetDefault(), GString::kKeepEncoding));
    }
    return !addresses.empty();
}
