#include "foundation/core/GBufferUtilities.h"

#include "foundation/core/GBufferValues.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint8 kJoinEscape = '#';
constexpr uint8 kJoinSeparator = '|';
constexpr int kMaxPrefixedLength = 255;

bool IsWhiteByte(uint8 value)
{
    switch (value) {
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
    case 32:
        return true;
    default:
        return false;
    }
}

void SwapUnitBytes(uint8* data, int unitCount)
{
    for (int i = 0; i < unitCount; ++i)
        std::swap(data[2 * i], data[2 * i + 1]);
}

void Empty(GTable<GBuffer>& table)
{
    while (table.GetCount() > 0)
        table.RemoveAt(table.GetCount() - 1);
}

void Append(GTable<GBuffer>& table, const GBuffer& piece)
{
    table.Insert(table.GetCount(), piece);
}

bool IsSeparator(uint8 value, const GTable<char>& separators)
{
    for (int i = 0; i < separators.GetCount(); ++i) {
        if (static_cast<uint8>(separators[i]) == value)
            return true;
    }
    return false;
}

}  // namespace

void GSwapUnits(GBuffer& text)
{
    // Odd lengths swap the last byte with the first reserved zero byte.
    const int length = text.GetLength();
    uint8* data = reinterpret_cast<uint8*>(text.GetOwnedCString());
    SwapUnitBytes(data, (length + 1) / 2);
}

void GSwapUnitsInPlace(GBuffer& text)
{
    if (text.GetLength() < 2)
        return;
    SwapUnitBytes(text.GetData(), text.GetLength() / 2);
}

GBuffer& GTrimLeft(GBuffer& text)
{
    const uint8* data = text.GetData();
    int first = 0;
    while (first < text.GetLength() && IsWhiteByte(data[first]))
        ++first;
    if (first > 0)
        text.Remove(0, first);
    return text;
}

GBuffer& GTrimRight(GBuffer& text)
{
    const uint8* data = text.GetData();
    int end = text.GetLength();
    while (end > 0 && IsWhiteByte(data[end - 1]))
        --end;
    if (end < text.GetLength())
        text.SetLength(end);
    return text;
}

GBuffer& GTrimTrailingZeros(GBuffer& text, bool wide)
{
    const uint8* data = text.GetData();
    int end = text.GetLength();
    if (wide) {
        while (end >= 2 && end % 2 == 0 && data[end - 1] == 0 && data[end - 2] == 0)
            end -= 2;
    } else {
        while (end > 0 && data[end - 1] == 0)
            --end;
    }
    if (end < text.GetLength())
        text.SetLength(end);
    return text;
}

void GSplitBuffer(const GBuffer& text, const GTable<char>& separators, GTable<GBuffer>& out, bool keepEmpty)
{
    Empty(out);
    const uint8* data = text.GetData();
    int pieceStart = 0;
    for (int i = 0; i <= text.GetLength(); ++i) {
        if (i < text.GetLength() && !IsSeparator(data[i], separators))
            continue;
        if (keepEmpty || i > pieceStart)
            Append(out, GBuffer(data + pieceStart, i - pieceStart));
        pieceStart = i + 1;
    }
}

void GJoinBuffers(const GTable<GBuffer>& parts, const GBuffer& separator, GBuffer& out)
{
    out.SetLength(0);
    for (int i = 0; i < parts.GetCount(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
}

void GJoinEscaped(const GTable<GBuffer>& parts, GBuffer& out)
{
    out.SetLength(0);
    if (parts.GetCount() == 0)
        return;
    out.AppendByte(kJoinEscape);
    out.AppendByte(kJoinSeparator);
    for (int i = 0; i < parts.GetCount(); ++i) {
        if (i > 0)
            out.AppendByte(kJoinSeparator);
        const uint8* data = parts[i].GetData();
        for (int j = 0; j < parts[i].GetLength(); ++j) {
            if (data[j] == kJoinEscape || data[j] == kJoinSeparator)
                out.AppendByte(kJoinEscape);
            out.AppendByte(data[j]);
        }
    }
}

void GSplitEscaped(const GBuffer& text, GTable<GBuffer>& out)
{
    Empty(out);
    if (text.GetLength() <= 2)
        return;
    const uint8* data = text.GetData();
    const uint8 escape = data[0];
    const uint8 separator = data[1];
    GBuffer piece;
    for (int i = 2; i < text.GetLength(); ++i) {
        if (data[i] == separator) {
            Append(out, piece);
            piece.SetLength(0);
        } else if (data[i] == escape) {
            if (++i < text.GetLength())
                piece.AppendByte(data[i]);
        } else {
            piece.AppendByte(data[i]);
        }
    }
    Append(out, piece);
}

const char* GMakeLengthPrefixed(GBuffer& text)
{
    const int length = std::min(text.GetLength(), kMaxPrefixedLength);
    const char prefix = static_cast<char>(length);
    text.SetLength(length);
    text.Replace(0, 0, &prefix, 1);
    return text.GetCString();
}
