#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GOutStream.h"
#include "foundation/core/GTypes.h"

class GEncoding;
class GString;

// Writes text as bytes in a chosen encoding: UTF-16 output starts with a
// byte-order mark, line ends are the platform's, quoted strings are escaped so
// that GBin2TextStream reads them back. Positions are the target's.
class GText2BinStream : public GOutStream {
public:
    // The target stays the caller's.
    GText2BinStream(GOutStream& inTarget, GEncoding* inEncoding);
    // The stream owns the target.
    GText2BinStream(GOutStream* inTarget, GEncoding* inEncoding);
    ~GText2BinStream() override;
    GText2BinStream(const GText2BinStream&) = delete;
    GText2BinStream& operator=(const GText2BinStream&) = delete;

    // Passes the bytes to the target unchanged.
    int32 Write(const GBuffer& data) override;
    void Flush() override;

    // With inWriteMark, UTF-16 gets its byte-order mark written now.
    void SetEncoding(GEncoding* inEncoding, bool inWriteMark);
    GEncoding* GetEncoding() const { return mEncoding; }

    // Characters the encoding cannot hold come out as the conversion renders them.
    void WriteString(const GString& inText);
    void WriteCString(const char* inText);
    // Between double quotes, with quote, backslash, TAB and line ends escaped.
    void WriteQuoted(const GString& inText);
    void WriteLineEnd();

private:
    // Empty without an encoding.
    GBuffer Encode(const GString& inText) const;

    GEncoding* mEncoding = nullptr;
    GOutStream* mTarget;
    bool mOwnsTarget;
    bool mLineEndHasCR;
    bool mLineEndHasLF;
    GBuffer mCR;
    GBuffer mLF;
};
