#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/services/GFileSystem.h"

#include <map>
#include <mutex>

namespace {

struct SpecialFolderCache {
    std::recursive_mutex lock;
    std::map<int32, GPathName> paths;
};

SpecialFolderCache& Cache()
{
    static SpecialFolderCache sCache;
    return sCache;
}

using Query = void (*)(GPathName&);

struct PlatformFolder {
    int32 kind;
    Query query;
};

const PlatformFolder kPlatformFolders[] = {
    {-1, &PMacFileSystemImp::GetSystemFolder},
    {-2, &PMacFileSystemImp::GetTempFolder},
    {-3, &PMacFileSystemImp::GetLocalPreferencesFolder},
    {-4, &PMacFileSystemImp::GetUserPreferencesFolder},
    {-5, &PMacFileSystemImp::GetApplicationPath},
    {-6, &PMacFileSystemImp::GetModulePath},
    {-7, &PMacFileSystemImp::GetSystemFolderAlt},
    {-8, &PMacFileSystemImp::GetUserApplicationSupportFolder},
    {11, &PMacFileSystemImp::GetResourcesFolder},
};

struct DerivedFolder {
    int32 kind;
    int32 base;
    const char* name;
};

// Kinds built from another kind's folder and a name inside it.
const DerivedFolder kDerivedFolders[] = {
    {7, 11, "CMap"}, {21, 11, "FontMetrics"}, {22, 11, "Lng"},     {23, 11, "ICC"},
    {52, 11, "xml"}, {53, -8, "Velmora"},     {54, 11, "Artwork"},
};

// Preference folders built straight from the platform, leaving -3 and -4 uncached.
const PlatformFolder kPreferenceFolders[] = {
    {33, &PMacFileSystemImp::GetLocalPreferencesFolder},
    {35, &PMacFileSystemImp::GetUserPreferencesFolder},
};

}  // namespace

GPathName GFileSystem::BuildSpecialFolder(int32 inKind)
{
    GPathName path;
    for (const PlatformFolder& folder : kPlatformFolders) {
        if (folder.kind == inKind)
            folder.query(path);
    }
    for (const DerivedFolder& folder : kDerivedFolders) {
        if (folder.kind == inKind)
            path = GPathName(GetSpecialFolder(folder.base), GPathName(folder.name));
    }
    for (const PlatformFolder& folder : kPreferenceFolders) {
        if (folder.kind == inKind) {
            folder.query(path);
            path.Append(GPathName("Velmora Prefs Folder"));
        }
    }
    return path;
}

GPathName GFileSystem::GetSpecialFolder(int32 inKind)
{
    SpecialFolderCache& cache = Cache();
    std::lock_guard<std::recursive_mutex> guard(cache.lock);
    auto found = cache.paths.find(inKind);
    if (found != cache.paths.end())
        return found->second;
    SetSpecialFolder(inKind, BuildSpecialFolder(inKind));
    return cache.paths.at(inKind);
}

void GFileSystem::SetSpecialFolder(int32 inKind, const GPathName& inPath)
{
    SpecialFolderCache& cache = Cache();
    std::lock_guard<std::recursive_mutex> guard(cache.lock);
    cache.paths[inKind] = inPath;
}

void GFileSystem::ForgetSpecialFolder(int32 inKind)
{
    SpecialFolderCache& cache = Cache();
    std::lock_guard<std::recursive_mutex> guard(cache.lock);
    cache.paths.erase(inKind);
}

void GFileSystem::ReleaseSpecialFolders()
{
    SpecialFolderCache& cache = Cache();
    std::lock_guard<std::recursive_mutex> guard(cache.lock);
    cache.paths.clear();
}
