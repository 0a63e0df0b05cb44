/*
 * Wraps dlopen, dlsym, dlerror and dlclose around an opaque handle from Open; Close and GetSymbol
 * both accept a null handle and do nothing with it.
 */
#include "crashreporter/ftp/GDynamicLibrary.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GUTF8Encoding.h"

#include <dlfcn.h>

void* GDynamicLibrary::Open(const GPathName& inPath)
{
    GBuffer path;
    // The loader gets the path's system form as UTF-8 bytes.
    inPath.GetSystemPath().ConvertTo(path, GUTF8Encoding::GetDefault());
    // Symbols resolved as they are first called (glibc needs one of the two binding modes).
    return dlopen(path.GetCString(), RTLD_LOCAL | RTLD_LAZY);
}

std::string GDynamicLibrary::LastError()
{
    // Reading the loader's message clears it, so a second call returns empty.
    const char* reason = dlerror();
    return reason != nullptr ? reason : std::string();
}

void GDynamicLibrary::Close(void* inHandle)
{
    if (inHandle != nullptr)
        dlclose(inHandle);
}

void* GDynamicLibrary::GetSymbol(void* inHandle, const char* inName)
{
    return inHandle == nullptr ? nullptr : dlsym(inHandle, inName);
}
