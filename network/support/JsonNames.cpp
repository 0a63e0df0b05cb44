#include "network/support/JsonNames.h"

#include "network/support/JsonNumbers.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Qt's reader refuses a text nested deeper.
constexpr std::size_t kDeepestNesting = 1024;

// The index just after the JSON string that starts at inStart (its opening quote).
int StringEnd(const QByteArray& inText, int inStart)
{
    int at = inStart + 1;
    while (at < inText.size() && inText[at] != '"')
        at += inText[at] == '\\' ? 2 : 1;
    return std::min(at + 1, int(inText.size()));
}

// Whitespace as JSON has it between tokens.
bool IsJsonBlank(char inCharacter)
{
    return inCharacter == ' ' || inCharacter == '\t' || inCharacter == '\n' || inCharacter == '\r';
}

bool IsFollowedByColon(const QByteArray& inText, int inAt)
{
    while (inAt < inText.size() && IsJsonBlank(inText[inAt]))
        ++inAt;
    return inAt < inText.size() && inText[inAt] == ':';
}

// A name as the reader compares it, and as the key of its member.
struct NameForms {
    QString compared;
    QString key;
};

std::optional<QString> KeyOfTheOnlyMember(const QByteArray& inObject)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(inObject, &error).object();
    if (error.error != QJsonParseError::NoError || object.size() != 1)
        return std::nullopt;
    return object.begin().key();
}

// The forms of the name that the JSON string (with its quotes) gives; none for a string the reader
// cannot read.
std::optional<NameForms> FormsOf(const QByteArray& inString)
{
    const auto inside = inString.mid(1, inString.size() - 2);
    if (std::all_of(inside.cbegin(), inside.cend(), [](char c) { return uchar(c) < 0x80 && c != '\\'; })) {
        const QString name = QString::fromLatin1(inside);
        return NameForms{name, name};
    }
    // The reader decodes it: as it stands, and behind a letter, before which no byte order mark is
    // left out.
    const std::optional<QString> key = KeyOfTheOnlyMember("{" + inString + ":0}");
    const std::optional<QString> behind = KeyOfTheOnlyMember("{\"x" + inString.mid(1) + ":0}");
    if (!key || !behind)
        return std::nullopt;
    return NameForms{behind->mid(1), *key};
}

// A member of an open object: from its name's opening quote to just after the comma that ends it.
struct Member {
    int begin = 0;
    int end = -1;  // until its comma came
    QString key;
    bool replaced = false;
};

// An object or array open where the scan stands.
struct OpenLevel {
    bool object = false;
    std::vector<Member> members;
    QHash<QString, int> byCompared;  // the index of the member that holds each name
    QHash<QString, int> byKey;
};

// What the scan tells of a name that repeats: its level (1 for the object at the top), the name, and
// the member it replaces. False stops the scan.
using OnRepeat = std::function<bool(std::size_t inLevel, const NameForms& inName, Member& ioEarlier)>;

// What the scan tells of each name: its level, its member's key and where the name ends.
using OnMember = std::function<void(std::size_t inLevel, const QString& inKey, int inNameEnd)>;

// Reads the names of the text's objects in order, as the reader reads them.
class NameScan {
public:
    NameScan(const QByteArray& inText, OnRepeat inOnRepeat, OnMember inOnMember = nullptr)
        : mText(inText), mOnRepeat(std::move(inOnRepeat)), mOnMember(std::move(inOnMember))
    {}

    // False where the text is refused or the scan was stopped.
    bool Run()
    {
        for (int at = 0; at < mText.size();) {
            const char c = mText[at];
            if (c == '"') {
                const int end = StringEnd(mText, at);
                if (InObject() && IsFollowedByColon(mText, end) && !OnName(at, end))
                    return false;
                at = end;
                continue;
            }
            if (c == '{' || c == '[') {
                if (mLevels.size() == kDeepestNesting)
                    return Refuse();
                mLevels.push_back(OpenLevel{c == '{', {}, {}, {}});
            } else if ((c == '}' || c == ']') && !mLevels.empty()) {
                mLevels.pop_back();
            } else if (c == ',' && InObject() && !mLevels.back().members.empty()) {
                Member& current = mLevels.back().members.back();
                if (current.end < 0)
                    current.end = at + 1;
            }
            ++at;
        }
        return true;
    }

    bool Refused() const { return mRefused; }

private:
    bool InObject() const { return !mLevels.empty() && mLevels.back().object; }

    bool Refuse()
    {
        mRefused = true;
        return false;
    }

    bool OnName(int inBegin, int inEnd)
    {
        const std::optional<NameForms> name = FormsOf(mText.mid(inBegin, inEnd - inBegin));
        if (!name)
            return Refuse();
        OpenLevel& level = mLevels.back();
        // The members that this one replaces: one of its name in either form.
        for (const int earlier :
             {level.byCompared.value(name->compared, -1), level.byKey.value(name->key, -1)}) {
            if (earlier >= 0 && !level.members[earlier].replaced
                && !mOnRepeat(mLevels.size(), *name, level.members[earlier]))
                return false;
        }
        const int index = int(level.members.size());
        level.members.push_back(Member{inBegin, -1, name->key, false});
        level.byCompared.insert(name->compared, index);
        level.byKey.insert(name->key, index);
        if (mOnMember)
            mOnMember(mLevels.size(), name->key, inEnd);
        return true;
    }

    const QByteArray& mText;
    OnRepeat mOnRepeat;
    OnMember mOnMember;
    std::vector<OpenLevel> mLevels;
    bool mRefused = false;
};

using Span = std::pair<int, int>;

// The bytes of [inBegin, inEnd) without the spans inside it, which are sorted by their start and
// nested or apart; inNext is the first span to look at, and is left after the last one inside.
QByteArray Without(const QByteArray& inText, int inBegin, int inEnd, const std::vector<Span>& inSpans,
                   std::size_t& ioNext, QList<QByteArray>& outPieces)
{
    QByteArray kept;
    int at = inBegin;
    while (ioNext < inSpans.size() && inSpans[ioNext].first < inEnd) {
        const Span span = inSpans[ioNext++];
        kept += inText.mid(at, span.first - at);
        // The member without its comma, as an object of its own.
        outPieces.append("{" + Without(inText, span.first, span.second - 1, inSpans, ioNext, outPieces)
                         + "}");
        at = span.second;
    }
    return kept + inText.mid(at, inEnd - at);
}

// Where the value of the last member of that name in the object at the top of the text starts; none
// where there is no such member or the text is refused.
std::optional<int> TopValueStart(const QByteArray& inText, const QString& inName)
{
    std::optional<int> start;
    NameScan scan(
        inText, [](std::size_t, const NameForms&, Member&) { return true; },
        [&](std::size_t inLevel, const QString& inKey, int inNameEnd) {
            if (inLevel != 1 || inKey != inName)
                return;
            int at = inNameEnd;
            while (at < inText.size() && (IsJsonBlank(inText[at]) || inText[at] == ':'))
                ++at;
            start = at;
        });
    if (!scan.Run())
        return std::nullopt;
    return start;
}

// The value that starts at inAt, its strings as they stand and the blanks between its tokens left out.
QByteArray CompactValue(const QByteArray& inText, int inAt)
{
    QByteArray value;
    int depth = 0;
    for (int at = inAt; at < inText.size();) {
        const char c = inText[at];
        if (depth == 0 && (c == ',' || c == '}' || c == ']'))
            break;
        if (c == '"') {
            const int end = StringEnd(inText, at);
            value += inText.mid(at, end - at);
            at = end;
        } else {
            if (!IsJsonBlank(c))
                value += c;
            depth += c == '{' || c == '[' ? 1 : c == '}' || c == ']' ? -1 : 0;
            ++at;
        }
        if (depth == 0 && (c == '}' || c == ']'))
            break;
    }
    return value;
}

}  // namespace

JsonNameLook LookAtJsonNames(const QString& inJSON)
{
    const QByteArray text = inJSON.toUtf8();
    JsonNameLook look;
    NameScan scan(text, [&](std::size_t, const NameForms& inName, Member&) {
        look.repeated = inName.key;
        return false;
    });
    scan.Run();
    look.refused = scan.Refused();
    return look;
}

JsonLastMembers KeepLastJsonMembers(const QString& inJSON, const QStringList& inStrictNames)
{
    const QByteArray text = inJSON.toUtf8();
    JsonLastMembers result;
    std::vector<Span> replaced;
    NameScan scan(text, [&](std::size_t inLevel, const NameForms& inName, Member& ioEarlier) {
        if (inLevel == 1 && (inStrictNames.contains(inName.key) || inStrictNames.contains(ioEarlier.key))) {
            result.repeatedAtTheTop = inStrictNames.contains(inName.key) ? inName.key : ioEarlier.key;
            return false;
        }
        // A member that no comma ended is followed by another one: no reader reads that.
        if (ioEarlier.end < 0) {
            result.refused = true;
            return false;
        }
        ioEarlier.replaced = true;
        replaced.emplace_back(ioEarlier.begin, ioEarlier.end);
        return true;
    });
    if (!scan.Run()) {
        result.refused = result.refused || scan.Refused();
        return result;
    }
    std::sort(replaced.begin(), replaced.end());
    std::size_t next = 0;
    result.text = Without(text, 0, int(text.size()), replaced, next, result.replaced);
    return result;
}

std::optional<QByteArray> JsonTopNumberText(const QString& inJSON, const QString& inName)
{
    const QByteArray text = inJSON.toUtf8();
    const std::optional<int> at = TopValueStart(text, inName);
    if (!at)
        return std::nullopt;
    int end = *at;
    while (end < text.size() && IsJsonNumberCharacter(static_cast<unsigned char>(text[end])))
        ++end;
    return end > *at ? std::optional<QByteArray>(text.mid(*at, end - *at)) : std::nullopt;
}

std::optional<QByteArray> JsonTopValueText(const QString& inJSON, const QString& inName)
{
    const QByteArray text = inJSON.toUtf8();
    const std::optional<int> at = TopValueStart(text, inName);
    if (!at)
        return std::nullopt;
    return CompactValue(text, *at);
}
