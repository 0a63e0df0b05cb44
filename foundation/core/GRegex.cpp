#include "foundation/core/GRegex.h"

#include "foundation/core/GStdString.h"
#include "foundation/core/GString.h"
#include "foundation/core/GUTF8Encoding.h"

#include <boost/regex.hpp>

#include <cstring>
#include <string>

namespace {

std::string UpToZero(const GBuffer& buffer)
{
    const char* data = reinterpret_cast<const char*>(buffer.GetData());
    const size_t length = static_cast<size_t>(buffer.GetLength());
    if (data == nullptr || length == 0)
        return std::string();
    const void* zero = std::memchr(data, 0, length);
    return std::string(data, zero ? static_cast<const char*>(zero) - data : length);
}

boost::regex Compile(const std::string& pattern, bool caseSensitive)
{
    boost::regex::flag_type flags = boost::regex::perl;
    if (!caseSensitive)
        flags |= boost::regex::icase;
    return boost::regex(pattern, flags);
}

std::string ToUTF8(const GString& text)
{
    return GStringToStdString(text, GUTF8Encoding::GetDefault());
}

template <typename Element>
void Empty(GTable<Element>& table)
{
    while (table.GetCount() > 0)
        table.RemoveAt(table.GetCount() - 1);
}

GBuffer MakeElement(const std::string& bytes, const GBuffer*)
{
    return StdStringToGBuffer(bytes);
}

GString MakeElement(const std::string& bytes, const GString*)
{
    return StdStringToGString(bytes, GUTF8Encoding::GetDefault());
}

template <typename Element>
void StoreGroups(const boost::smatch& match, GTable<Element>& groups)
{
    for (size_t i = 0; i < match.size(); ++i) {
        const std::string part = match[i].matched ? match[i].str() : std::string();
        groups.Insert(groups.GetCount(), MakeElement(part, static_cast<const Element*>(nullptr)));
    }
}

template <typename Element>
bool MatchGroups(const std::string& text, const char* pattern, bool caseSensitive, bool search,
                 GTable<Element>& groups)
{
    Empty(groups);
    const boost::regex expression = Compile(pattern, caseSensitive);
    boost::smatch match;
    const bool found =
        search ? boost::regex_search(text, match, expression) : boost::regex_match(text, match, expression);
    if (found)
        StoreGroups(match, groups);
    return found;
}

}  // namespace

bool RegexMatch(const GBuffer& text, const GBuffer& pattern)
{
    return boost::regex_match(UpToZero(text), Compile(UpToZero(pattern), true));
}

bool RegexMatchPartial(const GBuffer& text, const GBuffer& pattern)
{
    const std::string subject = UpToZero(text);
    boost::smatch match;
    return boost::regex_match(subject, match, Compile(UpToZero(pattern), true), boost::match_partial);
}

bool RegexSearch(const GBuffer& text, const GBuffer& pattern)
{
    return boost::regex_search(UpToZero(text), Compile(UpToZero(pattern), true));
}

GBuffer RegexReplace(const GBuffer& text, const GBuffer& pattern, const GBuffer& format)
{
    return StdStringToGBuffer(boost::regex_replace(UpToZero(text), Compile(UpToZero(pattern), true),
                                                   UpToZero(format), boost::match_not_null));
}

bool RegexMatchGroups(const GString& text, const char* pattern, bool caseSensitive, GTable<GString>& groups)
{
    return MatchGroups(ToUTF8(text), pattern, caseSensitive, false, groups);
}

bool RegexMatchGroups(const GString& text, const char* pattern, GTable<GString>& groups)
{
    return RegexMatchGroups(text, pattern, true, groups);
}

bool RegexSearchGroups(const GBuffer& text, const char* pattern, bool caseSensitive, GTable<GBuffer>& groups)
{
    return MatchGroups(GBufferToStdString(text), pattern, caseSensitive, true, groups);
}

bool RegexSearchGroups(const GBuffer& text, const char* pattern, GTable<GBuffer>& groups)
{
    return RegexSearchGroups(text, pattern, true, groups);
}

bool RegexSearchGroups(const GString& text, const char* pattern, bool caseSensitive, GTable<GString>& groups)
{
    return MatchGroups(ToUTF8(text), pattern, caseSensitive, true, groups);
}

bool RegexSearchGroups(const GString& text, const char* pattern, GTable<GString>& groups)
{
    return RegexSearchGroups(text, pattern, true, groups);
}

bool IsValidRegex(const GBuffer& pattern)
{
    try {
        Compile(GBufferToStdString(pattern), true);
        return true;
    } catch (const boost::regex_error&) {
        return false;
    }
}
