#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GInStream.h"
#include "foundation/core/GTypes.h"

class GEncoding;
class GString;

// Turns a byte stream into text tokens: words, lines, quoted strings with escapes.
// The encoding comes from a byte-order mark or from the caller; text is read in
// units of one byte, or of two bytes for UTF-16 (byte-swapped when the mark says
// so). Tokens are pushed back into the source, which must be able to step back
// at least 512 bytes. The stream keeps no position of its own.
class GBin2TextStream : public GInStream {
public:
    // The source stays the caller's.
    GBin2TextStream(GBufferedInStream& inSource, GEncoding* inEncoding);
    // The stream owns the source.
    GBin2TextStream(GBufferedInStream* inSource, GEncoding* inEncoding);
    ~GBin2TextStream() override;
    GBin2TextStream(const GBin2TextStream&) = delete;
    GBin2TextStream& operator=(const GBin2TextStream&) = delete;

    // Cannot be cloned: null.
    GInStream* Clone() override;
    // Raw bytes of the source, not decoded.
    int32 Read(GBuffer& out, int32 count) override;
    // Does nothing: rewind the source and make a new reader instead.
    void Rewind() override;
    int32 Unread(int32 count);
    void Mark();
    int32 ResetToMark();

    // Null detects the encoding from a byte-order mark at the current position.
    void SetEncoding(GEncoding* inEncoding);
    GEncoding* GetEncoding() const { return mEncoding; }
    bool IsWide() const { return mWide; }

    // Return the number of units skipped.
    int32 SkipWhiteSpace(bool inWithLineEnds);
    int32 SkipChars(const GString& inSet);
    // Reads up to the first unit of the set, which stays unread. False only when
    // there was no data at all; text the encoding refuses gives an empty token.
    bool ReadUntil(const GBuffer& inSet, GString& out);
    bool ReadUntilChars(const GString& inSet, GString& out);
    bool ReadWord(GString& out);
    // CR, LF and CR LF each end a line; the line end is consumed.
    bool ReadLine(GString& out);
    // False when the next character is no quote (it stays unread) or when the data
    // ends before the closing quote (out then holds the text read).
    bool ReadQuotedString(GString& out);
    // Units read; -1 at the end of the data.
    int32 ReadChars(int32 inCount, GString& out);

private:
    void InitEncoding(GEncoding* inEncoding);
    void DetectEncoding();
    void TakeByteOrderMark();
    bool TakeUTF8Mark();
    void BuildTokenSets();

    // Reads up to inBytes bytes; in wide mode an odd trailing byte is not counted
    // as a unit. Returns the bytes read (0 at the end).
    int32 ReadChunk(GBuffer& outChunk, int32 inBytes);
    int32 UnitCount(const GBuffer& inChunk) const;
    uint16 UnitAt(const GBuffer& inBytes, int32 inIndex) const;
    void AppendUnits(GBuffer& ioText, const GBuffer& inChunk, int32 inStart, int32 inCount) const;
    void AppendUnit(GBuffer& ioText, uint16 inUnit) const;
    bool IsInSet(const GBuffer& inSet, uint16 inUnit) const;
    // Reads one unit; false when no whole unit is left (a partial one is pushed back).
    bool ReadUnit(uint16& outUnit);
    int32 SkipSet(const GBuffer& inSet);
    GBuffer EncodeSet(const GString& inSet) const;
    // Takes the unit after a backslash into ioText; false at the end of the data.
    bool ReadEscape(GBuffer& ioChunk, int32& ioIndex, GBuffer& ioText);
    void AppendEscaped(GBuffer& ioText, uint16 inUnit) const;

    GBuffer mWhiteSpace;
    GBuffer mBlanks;
    GBuffer mLineEnds;
    GBuffer mQuote;
    GBuffer mCR;
    GBuffer mLF;
    GBufferedInStream* mSource;
    bool mOwnsSource;
    GEncoding* mEncoding = nullptr;
    bool mSwap = false;
    bool mWide = false;
    int32 mUnitSize = 1;
};
