#include "foundation/core/GBin2TextStream.h"

#include "foundation/core/GBufferUtilities.h"
#include "foundation/core/GString.h"

namespace {

constexpr int32 kQuotedChunkBytes = 256;

}  // namespace

bool GBin2TextStream::ReadQuotedString(GString& out)
{
    out.Clear();
    GBuffer firstBytes;
    const int32 firstCount = mSource->Read(firstBytes, mUnitSize);
    if (firstCount < 1)
        return false;
    if (firstCount < mUnitSize || !IsInSet(mQuote, UnitAt(firstBytes, 0))) {
        mSource->Unread(firstCount);
        return false;
    }

    GBuffer text;
    GBuffer chunk;
    while (true) {
        const int32 bytes = ReadChunk(chunk, kQuotedChunkBytes * mUnitSize);
        if (bytes == 0)
            break;
        for (int32 i = 0; i < UnitCount(chunk); ++i) {
            const uint16 unit = UnitAt(chunk, i);
            if (IsInSet(mQuote, unit)) {
                mSource->Unread(chunk.GetLength() - (i + 1) * mUnitSize);
                out.AssignBuffer(text, mEncoding, GString::kKeepEncoding);
                return true;
            }
            if (unit != '\\') {
                AppendUnit(text, unit);
            } else if (!ReadEscape(chunk, i, text)) {
                AppendUnit(text, '\\');
                out.AssignBuffer(text, mEncoding, GString::kKeepEncoding);
                return false;
            }
        }
    }
    out.AssignBuffer(text, mEncoding, GString::kKeepEncoding);
    return false;
}

bool GBin2TextStream::ReadEscape(GBuffer& ioChunk, int32& ioIndex, GBuffer& ioText)
{
    if (ioIndex + 1 >= UnitCount(ioChunk)) {
        // The backslash ended the chunk: the escaped unit starts the next one.
        if (ReadChunk(ioChunk, kQuotedChunkBytes * mUnitSize) == 0 || UnitCount(ioChunk) == 0)
            return false;
        ioIndex = -1;
    }
    ++ioIndex;
    AppendEscaped(ioText, UnitAt(ioChunk, ioIndex));
    return true;
}

void GBin2TextStream::AppendEscaped(GBuffer& ioText, uint16 inUnit) const
{
    switch (inUnit) {
    case '"':
    case '\'':
    case '\\':
        AppendUnit(ioText, inUnit);
        break;
    case 't':
        AppendUnit(ioText, '\t');
        break;
    case 'n': {
        const GBuffer lineEnd = GLineEndBytes();
        for (int32 i = 0; i < lineEnd.GetLength(); ++i)
            AppendUnit(ioText, lineEnd.GetData()[i]);
        break;
    }
    default:
        AppendUnit(ioText, '\\');
        AppendUnit(ioText, inUnit);
        break;
    }
}
