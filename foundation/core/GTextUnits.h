#pragma once

#include "foundation/core/GString.h"

#include <string>

// Path and message algorithms work on a text's UTF-16 units; these convert
// between a GString and those units.
namespace GTextUnits {

// The text's UTF-16 units (composed, as every UTF-16 form of a GString is).
std::u16string Of(const GString& inText);

// A UTF-16 string holding the units.
GString ToString(const std::u16string& inUnits);

// Number of UTF-16 units of the text.
int32 Length(const GString& inText);

// The units as ASCII bytes; any other unit reads as '?'.
std::string ToASCII(const std::u16string& inUnits);

}  // namespace GTextUnits
