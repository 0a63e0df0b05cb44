#include "network/support/JsonNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// The index just after the JSON string that starts at inStart (its opening quote).
int StringEnd(const QByteArray& inText, int inStart)
{
    int at = inStart + 1;
    while (at < inText.size() && inText[at] != '"')
        at += inText[at] == '\\' ? 2 : 1;
    return std::min(at + 1, int(inText.size()));
}

bool IsFollowedByColon(const QByteArray& inText, int inAt)
{
    while (inAt < inText.size()
           && (inText[inAt] == ' ' || inText[inAt] == '\t' || inText[inAt] == '\n' || inText[inAt] == '\r'))
        ++inAt;
    return inAt < inText.size() && inText[inAt] == ':';
}

// The JSON string (with its quotes) as the JSON reader decodes it: with its escapes, halves of
// characters and control characters as they are.
QString DecodedString(const QByteArray& inString)
{
    if (!inString.contains('\\'))
        return QString::fromUtf8(inString.mid(1, inString.size() - 2));
    return QJsonDocument::fromJson("[" + inString + "]").array().at(0).toString();
}

}  // namespace

std::optional<QString> JsonNameRepeatedInAnObject(const QString& inJSON)
{
    const QByteArray text = inJSON.toUtf8();
    std::vector<bool> opened;                // per open bracket: whether it is an object's
    std::vector<QSet<QString>> objectNames;  // per open object
    for (int at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '"') {
            const int end = StringEnd(text, at);
            if (!opened.empty() && opened.back() && IsFollowedByColon(text, end)) {
                const QString name = DecodedString(text.mid(at, end - at));
                if (objectNames.back().contains(name))
                    return name;
                objectNames.back().insert(name);
            }
            at = end;
            continue;
        }
        if (c == '{' || c == '[') {
            opened.push_back(c == '{');
            if (c == '{')
                objectNames.emplace_back();
        } else if ((c == '}' || c == ']') && !opened.empty()) {
            if (opened.back())
                objectNames.pop_back();
            opened.pop_back();
        }
        ++at;
    }
    return std::nullopt;
}
