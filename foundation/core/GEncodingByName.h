#pragma once

class GBuffer;
class GEncoding;

// The encoding that string files and built-in tables name: "WinAnsiEncoding",
// "MacRomanEncoding", "UnicodeEncoding", "ShiftJISEncoding" or "UTF8Encoding"
// (compared bytewise); null for any other name. No reference is added.
GEncoding* EncodingByName(const GBuffer& inName);
