/*
 * Loads the kit's shared library at run time and routes the kit's C functions through it.
 * GNFtpLoadKit opens the library, resolves its eight entry points into atomic slots, and keeps the
 * handle only when all eight are found. GNFtpSetKitEntryPoints fills the same slots from given
 * functions, with no library. The extern "C" functions below carry the kit's own names, and each
 * forwards to its slot or returns a failure value when the slot is empty. Slots must be filled
 * before any kit object is created.
 */
#include "crashreporter/ftp/GNFtpKitLibrary.h"

#include "crashreporter/ftp/GDynamicLibrary.h"
#include "foundation/services/GFileSystem.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNKitText.h"

#include <atomic>
#include <string>

namespace {

const char* const kKitLibrary = "libipworks.so.20.0";
const char* const kKitSshLibrary = "libipworksssh.so.20.0";

// Written by the loader before any kit object exists, read from any thread afterwards.
struct EntryPointTable {
    // Each slot stays null until it is resolved or set; a null slot makes its forwarder return a
    // failure value instead of calling.
    std::atomic<void*> create{nullptr};
    std::atomic<void*> destroy{nullptr};
    std::atomic<void*> doMethod{nullptr};
    std::atomic<void*> set{nullptr};
    std::atomic<void*> get{nullptr};
    std::atomic<void*> getLastError{nullptr};
    std::atomic<void*> getLastErrorCode{nullptr};
    std::atomic<void*> eventText{nullptr};
};

EntryPointTable sEntryPoints;
// The open library's handle, set only after a load that resolved every entry point; GNFtpUnloadKit
// closes and clears it.
void* sKitLibrary = nullptr;

// Turns a slot back into a callable pointer; callers name the type through decltype of the
// matching GNFtpKitEntryPoints member, so the stored and called types agree.
template <class Function>
Function EntryPoint(const std::atomic<void*>& inSlot)
{
    return reinterpret_cast<Function>(inSlot.load());
}

template <class Function>
void StoreEntryPoint(std::atomic<void*>& ioSlot, Function inFunction)
{
    ioSlot = reinterpret_cast<void*>(inFunction);
}

// The loader's reason names the path it was given: a folder known by another name is named so.
std::string NamingTheFolder(std::string inReason, const GPathName& inFolder, const std::string& inFolderName)
{
    // Replaces only a leading copy of the folder's path: with folder "/opt/kit" and name "bundled
    // kit", the reason "/opt/kit/lib.so: not found" becomes "bundled kit/lib.so: not found"; an
    // empty name or path leaves the reason unchanged.
    const std::string folder = GNBufferToKitText(GNStringToUTF8(inFolder.GetSystemPath()));
    if (!inFolderName.empty() && !folder.empty() && inReason.compare(0, folder.size(), folder) == 0)
        inReason.replace(0, folder.size(), inFolderName);
    return inReason;
}

bool AllResolved()
{
    // True only when all eight slots are non-null; checked after resolving, so a library with only
    // some entry points is refused.
    for (const std::atomic<void*>* slot :
         {&sEntryPoints.create, &sEntryPoints.destroy, &sEntryPoints.doMethod, &sEntryPoints.set,
          &sEntryPoints.get, &sEntryPoints.getLastError, &sEntryPoints.getLastErrorCode,
          &sEntryPoints.eventText}) {
        if (slot->load() == nullptr)
            return false;
    }
    return true;
}

}  // namespace

GPathName GNFtpGetKitLibraryPath(const GPathName& inFolder, bool inSsh)
{
    const GPathName name(inSsh ? kKitSshLibrary : kKitLibrary);
    // An empty folder means the library next to the parent of GetSpecialFolder(-5); a path to an
    // existing file is taken as the library itself; any other path is a folder the name is
    // appended to.
    if (inFolder.IsEmpty())
        return GPathName(GFileSystem::GetSpecialFolder(-5).GetParent(), name);
    if (GFileSystem::FileExists(inFolder))
        return inFolder;
    return GPathName(inFolder, name);
}

void GNFtpLoadKit(const GPathName& inFolder, const std::string& inFolderName)
{
    const GPathName path = GNFtpGetKitLibraryPath(inFolder, false);
    // The loader's error is read straight after Open, before more loader calls could replace it; a
    // successful open leaves the reason empty.
    void* library = GDynamicLibrary::Open(path);
    // The loader's reason names the file it looked for.
    std::string reason = library == nullptr ? GDynamicLibrary::LastError() : std::string();
    GNFtpResolveKitEntryPoints(library);
    // A library without one of the entry points is no kit: nothing would report the gap later.
    if (library == nullptr || !AllResolved()) {
        // An opened library that lacks a symbol has no loader reason, so one is made from its
        // platform path.
        if (reason.empty())
            reason = GNBufferToKitText(GNStringToUTF8(path.GetPlatformPath()))
                     + ": the kit's entry points are missing";
        // Clears every slot before closing, so no forwarder calls into the library that is being
        // closed.
        GNFtpResolveKitEntryPoints(nullptr);
        GDynamicLibrary::Close(library);
        throw GNException::WithReason(
            GNErrorID::kCannotLoadIPWorksFramework,
            GNKitTextToString(NamingTheFolder(reason, inFolder, inFolderName).c_str()));
    }
    // Reached only on full success; a failed load leaves any earlier handle as it was.
    sKitLibrary = library;
}

void GNFtpUnloadKit()
{
    // Does nothing when no load succeeded, so a second call is harmless.
    if (sKitLibrary == nullptr)
        return;
    GDynamicLibrary::Close(sKitLibrary);
    sKitLibrary = nullptr;
}

void GNFtpResolveKitEntryPoints(void* inHandle)
{
    // names and entrySlots are parallel: names[i] fills entrySlots[i], so reordering one array
    // without the other pairs the wrong functions.
    const char* const names[] = {"IPWorks_FTP_Create",
                                 "IPWorks_FTP_Destroy",
                                 "IPWorks_FTP_Do",
                                 "IPWorks_FTP_Set",
                                 "IPWorks_FTP_Get",
                                 "IPWorks_FTP_GetLastError",
                                 "IPWorks_FTP_GetLastErrorCode",
                                 "IPWorks_EvtStr"};
    std::atomic<void*>* const entrySlots[] = {&sEntryPoints.create,
                                              &sEntryPoints.destroy,
                                              &sEntryPoints.doMethod,
                                              &sEntryPoints.set,
                                              &sEntryPoints.get,
                                              &sEntryPoints.getLastError,
                                              &sEntryPoints.getLastErrorCode,
                                              &sEntryPoints.eventText};
    // The bound 8 must match the length of both arrays.
    for (int i = 0; i < 8; ++i)
        entrySlots[i]->store(GDynamicLibrary::GetSymbol(inHandle, names[i]));
}

// Fills the slots directly, with no library opened; sKitLibrary is not touched.
void GNFtpSetKitEntryPoints(const GNFtpKitEntryPoints& inEntryPoints)
{
    StoreEntryPoint(sEntryPoints.create, inEntryPoints.create);
    StoreEntryPoint(sEntryPoints.destroy, inEntryPoints.destroy);
    StoreEntryPoint(sEntryPoints.doMethod, inEntryPoints.doMethod);
    StoreEntryPoint(sEntryPoints.set, inEntryPoints.set);
    StoreEntryPoint(sEntryPoints.get, inEntryPoints.get);
    StoreEntryPoint(sEntryPoints.getLastError, inEntryPoints.getLastError);
    StoreEntryPoint(sEntryPoints.getLastErrorCode, inEntryPoints.getLastErrorCode);
    StoreEntryPoint(sEntryPoints.eventText, inEntryPoints.eventText);
}

// The forwarders. An entry point that is not there is never called: the call fails instead.
extern "C" {

// Each forwarder reads its slot once per call. With no function, Create and Get return nullptr,
// GetLastError returns an empty string, and the rest return IPWORKS_ERROR_UNAVAILABLE.
void* IPWorks_FTP_Create(IPWorksEventCallback callback, void* context)
{
    auto function = EntryPoint<decltype(GNFtpKitEntryPoints::create)>(sEntryPoints.create);
    return function != nullptr ? function(callback, context) : nullptr;
}

int IPWorks_FTP_Destroy(void* component)
{
    auto function = EntryPoint<decltype(GNFtpKitEntryPoints::destroy)>(sEntryPoints.destroy);
    return function != nullptr ? function(component) : IPWORKS_ERROR_UNAVAILABLE;
}

int IPWorks_FTP_Do(void* component, int method, int count, void** values, int* lengths, int64_t* result)
{
    auto function = EntryPoint<decltype(GNFtpKitEntryPoints::doMethod)>(sEntryPoints.doMethod);
    return function != nullptr ? function(component, method, count, values, lengths, result)
                               : IPWORKS_ERROR_UNAVAILABLE;
}

int IPWorks_FTP_Set(void* component, int property, int index, const void* value, int length)
{
    auto function = EntryPoint<decltype(GNFtpKitEntryPoints::set)>(sEntryPoints.set);
    return function != nullptr ? function(component, property, index, value, length)
                               : IPWORKS_ERROR_UNAVAILABLE;
}

void* IPWorks_FTP_Get(void* component, int property, int index, int* length, int64_t* value)
{
    auto function = EntryPoint<decltype(GNFtpKitEntryPoints::get)>(sEntryPoints.get);
    return function != nullptr ? function(component, property, index, length, value) : nullptr;
}

const char* IPWorks_FTP_GetLastError(void* component)
{
    auto function = EntryPoint<decltype(GNFtpKitEntryPoints::getLastError)>(sEntryPoints.getLastError);
    // A string literal, so the pointer stays valid for the caller.
    return function != nullptr ? function(component) : "";
}

int IPWorks_FTP_GetLastErrorCode(void* component)
{
    auto function =
        EntryPoint<decltype(GNFtpKitEntryPoints::getLastErrorCode)>(sEntryPoints.getLastErrorCode);
    return function != nullptr ? function(component) : IPWORKS_ERROR_UNAVAILABLE;
}

int IPWorks_EvtStr(void* entry, int mode, void* value, int encoding)
{
    auto function = EntryPoint<decltype(GNFtpKitEntryPoints::eventText)>(sEntryPoints.eventText);
    return function != nullptr ? function(entry, mode, value, encoding) : IPWORKS_ERROR_UNAVAILABLE;
}

}  // extern "C"
