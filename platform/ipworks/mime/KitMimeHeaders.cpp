/*
 * Turns header text into fields and structured values. ParseHeaderLines reads "Name: value" lines
 * into HeaderFields and folds continuation lines into the field before them. FindHeader finds a
 * field by name, ignoring case. ParseHeaderValue splits a value into its lower-case token and
 * parameters, and Parameter and Has match those parameter names exactly.
 */
#include "platform/ipworks/mime/KitMimeHeaders.h"

#include "platform/ipworks/KitTexts.h"

#include <cctype>

namespace IPWorksKit::Mime {

namespace {

// Strips only spaces and tabs; an all-blank text gives "" once first and last meet.
std::string Trimmed(const std::string& inText)
{
    std::size_t first = 0;
    std::size_t last = inText.size();
    while (first < last && (inText[first] == ' ' || inText[first] == '\t'))
        ++first;
    while (last > first && (inText[last - 1] == ' ' || inText[last - 1] == '\t'))
        --last;
    return inText.substr(first, last - first);
}

std::string Lower(std::string inText)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127, which a plain char
    // may hold as negative.
    for (char& c : inText)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return inText;
}

}  // namespace

bool EqualIgnoringCase(const std::string& inLeft, const std::string& inRight)
{
    return inLeft.size() == inRight.size() && Lower(inLeft) == Lower(inRight);
}

HeaderFields ParseHeaderLines(const std::string& inText)
{
    HeaderFields fields;
    for (const std::string& line : SplitLines(inText)) {
        // An empty line ends the block, so nothing after it, such as a body, is read as fields.
        if (line.empty())
            break;
        // A line opening with a space or tab continues the last field: "X: a" then "  b" gives "a
        // b". Before any field exists, such a line is judged as a header line instead.
        if ((line[0] == ' ' || line[0] == '\t') && !fields.empty()) {
            fields.back().value += " " + Trimmed(line);
            continue;
        }
        const std::size_t colon = line.find(':');
        // The name must not be empty, and the value keeps later colons: "Host: a:80" gives "a:80".
        if (colon == std::string::npos || colon == 0)
            continue;  // not a header line: passed over
        fields.push_back({Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1))});
    }
    return fields;
}

std::string HeaderLinesText(const HeaderFields& inFields)
{
    std::string text;
    for (const HeaderField& field : inFields)
        text += field.name + ": " + field.value + "\r\n";
    return text;
}

std::string FindHeader(const HeaderFields& inFields, const std::string& inName)
{
    for (const HeaderField& field : inFields) {
        if (EqualIgnoringCase(field.name, inName))
            return field.value;
    }
    return std::string();
}

std::string HeaderValue::Parameter(const std::string& inName) const
{
    for (const auto& parameter : parameters) {
        if (parameter.first == inName)
            return parameter.second;
    }
    return std::string();
}

bool HeaderValue::Has(const std::string& inName) const
{
    for (const auto& parameter : parameters) {
        if (parameter.first == inName)
            return true;
    }
    return false;
}

HeaderValue ParseHeaderValue(const std::string& inValue)
{
    HeaderValue result;
    std::size_t pos = inValue.find(';');
    // With no ';', pos is npos, the whole value becomes the token and the loop never runs.
    result.token = Lower(Trimmed(inValue.substr(0, pos)));
    while (pos != std::string::npos && pos < inValue.size()) {
        ++pos;  // past ';'
        const std::size_t equals = inValue.find('=', pos);
        const std::size_t nextSemicolon = inValue.find(';', pos);
        // An '=' past the next ';' belongs to a later parameter, so this one has no value.
        if (equals == std::string::npos || (nextSemicolon != std::string::npos && nextSemicolon < equals)) {
            pos = nextSemicolon;  // a parameter without a value: passed over
            continue;
        }
        const std::string name = Lower(Trimmed(inValue.substr(pos, equals - pos)));
        pos = equals + 1;
        while (pos < inValue.size() && (inValue[pos] == ' ' || inValue[pos] == '\t'))
            ++pos;
        std::string value;
        if (pos < inValue.size() && inValue[pos] == '"') {
            // A quoted string: backslash escapes the next character.
            ++pos;
            while (pos < inValue.size() && inValue[pos] != '"') {
                // A closing backslash is kept as is, and a missing closing quote lets the value
                // run to the end.
                if (inValue[pos] == '\\' && pos + 1 < inValue.size())
                    ++pos;
                value += inValue[pos++];
            }
            // Text between the closing quote and the next ';' is dropped.
            pos = inValue.find(';', pos);
        } else {
            const std::size_t end = inValue.find(';', pos);
            value = Trimmed(inValue.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
            pos = end;
        }
        // An empty name, as in "; =x", drops the parameter; an empty value, as in "name=", is
        // kept.
        if (!name.empty())
            result.parameters.emplace_back(name, value);
    }
    return result;
}

}  // namespace IPWorksKit::Mime
