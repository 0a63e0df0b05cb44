#pragma once

class GPathName;

// A thin layer over the system's dynamic loader.
class GDynamicLibrary {
public:
    // The library opened with local symbol binding, or null when the loader fails.
    static void* Open(const GPathName& inPath);
    static void Close(void* inHandle);
    // The address of a symbol, or null.
    static void* GetSymbol(void* inHandle, const char* inName);
};
