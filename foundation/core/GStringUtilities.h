#pragma once

#include "foundation/core/GRangeSet.h"
#include "foundation/core/GRelocatable.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GWhiteSpace.h"

#include <type_traits>

class GBuffer;
class GEncoding;

// A search text and its replacement, for ReplaceStrings.
struct GStringPair {
    GString search;
    GString replacement;
};

template <>
struct GIsRelocatable<GStringPair> : std::true_type {};

// Free functions over GString shared by the library. They work on UTF-16; string
// results are stored as UTF-16 in normalisation form C unless a function says otherwise.
namespace GStringUtilities {

// Lists.
// The pieces of text between occurrences of separator. Without keepEmpty, empty pieces
// are left out; with it, an empty text gives one empty piece. An empty separator
// gives the whole text as one piece.
void SplitString(const GString& text, const GString& separator, GTable<GString>& out, bool keepEmpty);
// No parts give an empty string without encoding.
void JoinStrings(const GTable<GString>& parts, const GString& separator, GString& out);
// Each pair in order replaces every occurrence of its search text; inserted text is
// not searched again. Pairs with an empty search text are skipped.
void ReplaceStrings(GString& text, const GTable<GStringPair>& pairs);

// Trimming (white space as IsWhiteSpace says). A text left empty has no encoding.
void TrimLeft(GString& text);
void TrimRight(GString& text);

// Escaping for the quoted tokens of the library's text files.
void EscapeString(GString& text);
void QuoteString(GString& text);
void UnescapeString(GString& text);
// Each line end (CR, LF, CR LF, LF CR) becomes one replacement character.
void ReplaceLineEnds(GString& text);

// Comparison.
bool EqualsIgnoreCase(const GString& a, const GString& b);
// -1, 0 or 1 under the collation of the user's locale.
int CompareLocalized(const GString& a, const GString& b, bool caseSensitive);
// Runs of digits compare by their value: "file9" before "file10".
bool NumericLess(const GString& a, const GString& b);
// Equality, containment (partial) or a regular expression; a bad expression gives
// false before negate applies.
bool MatchString(const GString& pattern, const GString& text, bool ignoreCase, bool partial, bool negate,
                 bool regex);
// The first '@' is neither first nor last, and there is no space.
bool LooksLikeEmailAddress(GString& text);

// Encodings.
// Finds the encoding of bytes whose encoding is not declared (byte-order marks first,
// then the candidates, or a default list when there are none) and stores them in it.
bool DecodeText(const GBuffer& bytes, GString& out, const GTable<GEncoding*>& candidates);
// Writes the text in the first candidate encoding that represents it exactly.
bool EncodeText(const GString& text, GBuffer& out, const GTable<GEncoding*>& candidates);
GBuffer GStringToGBuffer(const GString& text, GEncoding* encoding);

// The scrambled hexadecimal form of preference values. Obfuscation only: it keeps
// text from being read at a glance and protects nothing.
GString EncryptStringToHex(const GString& text);
// UTF-8 text; an empty string without encoding when the hex cannot be decoded.
GString DecryptStringFromHex(const GString& hex);

// Names and classes.
// Appends " (2)", or raises an existing "(n)" counter at the end to n + 1; with
// maxUnits not 0 the name is cut so that the result fits.
void MakeCopyName(GString& name, unsigned maxUnits);
// 0: 'A' to 'Z'; 1: CJK ideographs, kana and their neighbours; 2: every UTF-16 unit;
// any other kind: empty.
GRangeSet MakeCharacterClass(int kind);

}  // namespace GStringUtilities
