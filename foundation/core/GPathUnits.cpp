#include "foundation/core/GPathUnits.h"

#include <algorithm>

namespace GPathUnits {

Pieces Split(const Units& inText, char16_t inSeparator)
{
    Pieces pieces;
    size_t start = 0;
    for (;;) {
        size_t end = inText.find(inSeparator, start);
        if (end == Units::npos) {
            pieces.push_back(inText.substr(start));
            return pieces;
        }
        pieces.push_back(inText.substr(start, end - start));
        start = end + 1;
    }
}

Pieces SplitNonEmpty(const Units& inText, char16_t inSeparator)
{
    Pieces pieces = Split(inText, inSeparator);
    pieces.erase(
        std::remove_if(pieces.begin(), pieces.end(), [](const Units& piece) { return piece.empty(); }),
        pieces.end());
    return pieces;
}

Units Join(const Pieces& inPieces, char16_t inSeparator)
{
    Units text;
    for (size_t i = 0; i < inPieces.size(); ++i) {
        if (i > 0)
            text += inSeparator;
        text += inPieces[i];
    }
    return text;
}

void ReplaceAll(Units& ioText, char16_t inFrom, char16_t inTo)
{
    std::replace(ioText.begin(), ioText.end(), inFrom, inTo);
}

bool StartsWith(const Units& inText, const Units& inPrefix)
{
    return inText.compare(0, inPrefix.size(), inPrefix) == 0 && inText.size() >= inPrefix.size();
}

bool EndsWith(const Units& inText, char16_t inUnit)
{
    return !inText.empty() && inText.back() == inUnit;
}

}  // namespace GPathUnits
