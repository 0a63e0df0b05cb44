#pragma once

class GPlatformEncoding;

// Hands out the platform encodings. The returned pointers carry no new
// reference: the factory keeps each instance until it is destroyed.
class GPlatformEncodingFactory {
public:
    virtual GPlatformEncoding* GetSystemEncoding() = 0;
    virtual GPlatformEncoding* GetShiftJISEncoding() = 0;
    virtual GPlatformEncoding* GetChineseSimplifiedEncoding() = 0;
    virtual ~GPlatformEncodingFactory();

    // Deletes the installed factory, then installs the new one (null allowed).
    static void SetFactory(GPlatformEncodingFactory* inFactory);
    static GPlatformEncodingFactory* GetFactory();
};

// The encoding of the user's system. The factory must be installed.
GPlatformEncoding* GetSystemEncoding();
// The Japanese encoding string files call "ShiftJISEncoding". The factory must be installed.
GPlatformEncoding* GetShiftJISEncoding();
