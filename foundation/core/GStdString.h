#pragma once

#include "foundation/core/GBuffer.h"

#include <string>

class GEncoding;
class GString;

// Bridges between the foundation's text types and standard strings. A
// std::string is a plain byte container, so the encoding is always named.

GBuffer StdStringToGBuffer(const std::string& bytes);
std::string GBufferToStdString(const GBuffer& bytes);

GString StdStringToGString(const std::string& bytes, GEncoding* encoding);
void AssignStdString(const std::string& bytes, GEncoding* encoding, GString& out);
std::string GStringToStdString(const GString& text, GEncoding* encoding);

// Decodes UTF-8 up to the first zero byte; throws std::range_error on invalid input.
std::wstring GBufferToStdWString(const GBuffer& utf8);
std::wstring GStringToStdWString(const GString& text);
