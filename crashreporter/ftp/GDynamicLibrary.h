#pragma once

#include <string>

class GPathName;

// A thin layer over the system's dynamic loader.
class GDynamicLibrary {
public:
    // The library opened with local symbol binding, or null when the loader fails (LastError says
    // why).
    static void* Open(const GPathName& inPath);
    // The loader's reason for the last failure, empty when there is none to tell.
    static std::string LastError();
    static void Close(void* inHandle);
    // The address of a symbol, or null.
    static void* GetSymbol(void* inHandle, const char* inName);
};
