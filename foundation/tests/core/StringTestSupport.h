#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"

#include <gtest/gtest.h>

#include <string>

// A UTF-16 string from a literal.
GString Utf16(const std::u16string& text, bool keep = true);
// The UTF-16 units a string stands for.
std::u16string UnitsOf(const GString& text);
// The bytes of a buffer.
std::string BytesOf(const GBuffer& buffer);
GBuffer Bytes(const std::string& bytes);

// The default encodings are installed for the whole test program.
class StringTest : public ::testing::Test {};
