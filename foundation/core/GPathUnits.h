#pragma once

#include <string>
#include <vector>

// Element helpers of the path algorithms, over UTF-16 units.
namespace GPathUnits {

using Units = std::u16string;
using Pieces = std::vector<Units>;

// Every piece between separators, empty ones included ("/a" gives "" and "a").
Pieces Split(const Units& inText, char16_t inSeparator);
// The non-empty pieces only.
Pieces SplitNonEmpty(const Units& inText, char16_t inSeparator);
Units Join(const Pieces& inPieces, char16_t inSeparator);
void ReplaceAll(Units& ioText, char16_t inFrom, char16_t inTo);
bool StartsWith(const Units& inText, const Units& inPrefix);
bool EndsWith(const Units& inText, char16_t inUnit);

}  // namespace GPathUnits
