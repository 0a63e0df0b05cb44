#include "foundation/core/GRangeSet.h"

#include "foundation/core/GBuffer.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool InAlphabet(char c)
{
    return IsDigit(c) || c == ',' || c == '-' || c == 'R' || c == 'r';
}

// Reads the digit run at position like atoi (kept within 32 bits); returns its length.
int32 ReadDigits(const std::string& text, size_t position, int32& value)
{
    int64 number = 0;
    size_t end = position;
    for (; end < text.size() && IsDigit(text[end]); ++end)
        number = std::min<int64>(number * 10 + (text[end] - '0'), std::numeric_limits<int32>::max());
    if (end > position)
        value = static_cast<int32>(number);
    return static_cast<int32>(end - position);
}

struct Token {
    enum Kind { kNumber, kFromEnd, kComma, kMinus, kInvalid } kind;
    int32 value;
};

Token NextToken(const std::string& text, size_t& position)
{
    const char c = text[position];
    int32 value = 0;
    if (IsDigit(c)) {
        position += ReadDigits(text, position, value);
        return {Token::kNumber, value};
    }
    ++position;
    if (c == ',')
        return {Token::kComma, 0};
    if (c == '-')
        return {Token::kMinus, 0};
    // 'R' or 'r': a count from the end, at least 1.
    const int32 digits = ReadDigits(text, position, value);
    position += digits;
    if (digits == 0 || value < 1)
        return {Token::kInvalid, 0};
    return {Token::kFromEnd, value};
}

enum class State { kItemStart, kAfterLeadingMinus, kAfterLo, kAfterDash, kAfterSecondMinus, kAfterRange };

// Runs the item grammar over a text of the alphabet, adding ranges as it goes.
class RangeParser {
public:
    explicit RangeParser(GRangeSet& set) : mSet(set) {}

    bool Step(const Token& token);
    bool Finish();

private:
    void Add(GRangeBound high) { mSet.AddRange(mLo.value, mLo.fromEnd, high.value, high.fromEnd); }
    void AddLo() { Add(mLo); }
    // An open end takes the kind of the bound before it, so "R2-" stays apart from
    // plain values.
    void AddToOpenEnd() { Add({GRangeSet::kOpenEnd, mLo.fromEnd}); }

    GRangeSet& mSet;
    State mState = State::kItemStart;
    GRangeBound mLo{0, false};
};

bool RangeParser::Step(const Token& token)
{
    const bool number = token.kind == Token::kNumber;
    const bool fromEnd = token.kind == Token::kFromEnd;
    const bool comma = token.kind == Token::kComma;
    const bool minus = token.kind == Token::kMinus;
    switch (mState) {
    case State::kItemStart:
        if (number || fromEnd) {
            mLo = {token.value, fromEnd};
            mState = State::kAfterLo;
        } else if (minus) {
            mState = State::kAfterLeadingMinus;
        } else {
            return false;
        }
        return true;
    case State::kAfterLeadingMinus:
        if (number) {
            mLo = {-token.value, false};
            mState = State::kAfterLo;
        } else if (comma) {
            mSet.AddRange(GRangeSet::kOpenStart, GRangeSet::kOpenEnd);
            mState = State::kItemStart;
        } else if (minus) {
            mLo = {GRangeSet::kOpenStart, false};
            mState = State::kAfterSecondMinus;
        } else {
            return false;
        }
        return true;
    case State::kAfterLo:
        if (minus) {
            mState = State::kAfterDash;
        } else if (comma) {
            AddLo();
            mState = State::kItemStart;
        } else {
            return false;
        }
        return true;
    case State::kAfterDash:
        if (number || fromEnd) {
            Add({token.value, fromEnd});
            mState = State::kAfterRange;
        } else if (comma) {
            AddToOpenEnd();
            mState = State::kItemStart;
        } else if (minus) {
            mState = State::kAfterSecondMinus;
        } else {
            return false;
        }
        return true;
    case State::kAfterSecondMinus:
        if (!number)
            return false;
        Add({-token.value, false});
        mState = State::kAfterRange;
        return true;
    case State::kAfterRange:
        if (!comma)
            return false;
        mState = State::kItemStart;
        return true;
    }
    return false;
}

bool RangeParser::Finish()
{
    switch (mState) {
    case State::kAfterLeadingMinus:
        mSet.AddRange(GRangeSet::kOpenStart, GRangeSet::kOpenEnd);
        return true;
    case State::kAfterLo:
        AddLo();
        return true;
    case State::kAfterDash:
        AddToOpenEnd();
        return true;
    case State::kAfterRange:
        return true;
    case State::kItemStart:
    case State::kAfterSecondMinus:
        break;
    }
    return false;
}

}  // namespace

GRangeSet::GRangeSet(const char* text)
{
    Parse(GBuffer(text));
}

int GRangeSet::Parse(const GBuffer& text)
{
    mAll = false;
    std::string compact;
    const char* bytes = reinterpret_cast<const char*>(text.GetData());
    for (int32 i = 0; i < text.GetLength(); ++i) {
        const char c = bytes[i];
        if (c == ' ' || c == '\t')
            continue;
        if (!InAlphabet(c))
            return kBadCharacter;
        compact += c;
    }
    RemoveRanges(0, GetRangeCount());
    if (compact.empty())
        return kSyntaxError;
    RangeParser parser(*this);
    for (size_t position = 0; position < compact.size();) {
        if (!parser.Step(NextToken(compact, position)))
            return kSyntaxError;
    }
    return parser.Finish() ? kParsed : kSyntaxError;
}

int32 GRangeSet::ReadNumber(const GBuffer& text, int32 position, int32& value) const
{
    if (position < 0 || position >= text.GetLength())
        return 0;
    const std::string tail(reinterpret_cast<const char*>(text.GetData()) + position,
                           static_cast<size_t>(text.GetLength() - position));
    return ReadDigits(tail, 0, value);
}
