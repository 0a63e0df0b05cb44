#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/GPrefFileModule.h"
#include "foundation/services/GPrefMemoryModule.h"
#include "foundation/services/GPrefSharedFileModule.h"
#include "foundation/services/GPrefs.h"

namespace {

constexpr int32 kUserStore = 4;
constexpr int32 kSharedStore = 8;
constexpr int32 kMachineStore = 2;
constexpr int32 kDefaultsStore = 1;

// The user's and the machine's preferences folders, each with "Velmora Prefs Folder".
constexpr int32 kUserPrefsFolder = 35;
constexpr int32 kMachinePrefsFolder = 33;

GPathName StoreFile(int32 inFolder, const GString& inName)
{
    return GPathName(GFileSystem::GetSpecialFolder(inFolder), GPathName(inName));
}

}  // namespace

void GPrefs::Open(const GString& inApplicationName, int32 inFlags)
{
    if (inFlags & kUserStore) {
        GPathName file = StoreFile(kUserPrefsFolder, inApplicationName + GString(".uprefs"));
        AddModule(kUserLevel, new GPrefFileModule(file, GetEncoding()), true);
    }
    if (inFlags & kSharedStore) {
        GPathName file = StoreFile(kUserPrefsFolder, GString("Velmora.uprefs"));
        AddModule(kSharedLevel, new GPrefSharedFileModule(file, GUnicodeEncoding::GetDefault()), true);
    }
    if (inFlags & kMachineStore) {
        GPathName file = StoreFile(kMachinePrefsFolder, inApplicationName + GString(".sprefs"));
        AddModule(kMachineLevel, new GPrefFileModule(file, GetEncoding()), true);
    }
    if (inFlags & kDefaultsStore)
        AddModule(kDefaultsLevel, new GPrefMemoryModule, true);
}
