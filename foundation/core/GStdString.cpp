#include "foundation/core/GStdString.h"

#include "foundation/core/GString.h"
#include "foundation/core/GUTF8Encoding.h"

#include <codecvt>
#include <cstring>
#include <locale>
#include <stdexcept>

GBuffer StdStringToGBuffer(const std::string& bytes)
{
    return GBuffer(bytes.data(), static_cast<int>(bytes.size()));
}

std::string GBufferToStdString(const GBuffer& bytes)
{
    if (bytes.GetLength() <= 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(bytes.GetData()),
                       static_cast<size_t>(bytes.GetLength()));
}

GString StdStringToGString(const std::string& bytes, GEncoding* encoding)
{
    return GString(bytes.data(), static_cast<int>(bytes.size()), encoding, GString::kKeepEncoding);
}

void AssignStdString(const std::string& bytes, GEncoding* encoding, GString& out)
{
    out.AssignBytes(bytes.data(), static_cast<int>(bytes.size()), encoding, GString::kKeepEncoding);
}

std::string GStringToStdString(const GString& text, GEncoding* encoding)
{
    return GBufferToStdString(text.ToBuffer(encoding));
}

std::wstring GBufferToStdWString(const GBuffer& utf8)
{
    const char* text = utf8.GetCString();
    const size_t length = std::strlen(text);
    std::wstring_convert<std::codecvt_utf8<wchar_t>> converter;
    std::wstring wide = converter.from_bytes(text, text + length);
    // The converter stops quietly before a sequence cut off at the end.
    if (converter.converted() != length)
        throw std::range_error("incomplete UTF-8 sequence");
    return wide;
}

std::wstring GStringToStdWString(const GString& text)
{
    return GBufferToStdWString(text.ToBuffer(GUTF8Encoding::GetDefault()));
}
