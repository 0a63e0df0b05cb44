// libFuzzer target: the web service's answers as the helper reads them. The input's first line is
// the HTTP status ("200 OK"), the rest the body. The web-service client takes an answer only with
// a success status but 206 and a body that is a JSON object with members, whose object at the top
// names none of the members it and the job manager read ("status", "jobId", "data", "error") twice
// (judged by a strict reader where it reads the text whole); of other members of one name in one
// object the last counts. Other answers fail with the service's "error" text (a refusal) or a text
// that says what came, and a whole JSON object without a read member twice is never refused. The
// job operations then take the answer as yes only for a "status" that is true, a number other than
// 0 or one of the texts "true", "1", "yes", "ok" and "success" in any letter case, with no "error"
// beside it that names an error. A number is 0 or not as written: one nearer to 0 than a double holds
// (1e-400) is not, and leaves the answer readable.

#include "helper/jobs/JobRequests.h"
#include "network/support/QtConversions.h"
#include "network/webservice/ServiceAnswer.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

void Check(bool inCondition)
{
    if (!inCondition)
        std::abort();
}

// Of each member's name whose value is a number, whether the number is other than 0 as written.
using NumbersOtherThanZero = std::map<std::string, bool>;

// What a strict JSON reader makes of the body: whether it is one JSON value read whole, the names
// of the object at its top, in order, and whether each number among its members is 0 as written.
class StrictReading : public nlohmann::json_sax<json> {
public:
    explicit StrictReading(const std::string& inText) { whole = json::sax_parse(inText, this); }

    bool whole = false;
    std::vector<std::string> topNames;
    NumbersOtherThanZero topNumbers;
    // JSON lets a reader limit nesting: the client's reads 1,024 levels at most.
    bool tooDeep = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t inValue) override { return Number(inValue != 0), true; }
    bool number_unsigned(number_unsigned_t inValue) override { return Number(inValue != 0), true; }
    bool number_float(number_float_t, const string_t& inText) override
    {
        const std::string mantissa = inText.substr(0, inText.find_first_of("eE"));
        return Number(mantissa.find_first_of("123456789") != std::string::npos), true;
    }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return Open(), true; }
    bool key(string_t& inName) override
    {
        if (mDepth == 1) {
            topNames.push_back(inName);
            mTopName = inName;
        }
        return true;
    }
    bool end_object() override { return --mDepth, true; }
    bool start_array(std::size_t) override { return Open(), true; }
    bool end_array() override { return --mDepth, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    void Open() { tooDeep |= ++mDepth > 1024; }
    void Number(bool inOtherThanZero)
    {
        if (mDepth == 1)
            topNumbers[mTopName] = inOtherThanZero;
    }

    int mDepth = 0;
    std::string mTopName;
};

bool IsAnswerStatus(int inCode)
{
    return inCode / 100 == 2 && inCode != 206;
}

bool NamesAnError(const json& inError, const NumbersOtherThanZero& inNumbers)
{
    if (inError.is_string() || inError.is_object() || inError.is_array())
        return !inError.empty() && !(inError.is_string() && inError.get<std::string>().empty());
    if (inError.is_boolean())
        return inError.get<bool>();
    return inError.is_number() && inNumbers.at("error");
}

bool IsYes(const json& inAnswer, const NumbersOtherThanZero& inNumbers)
{
    if (inAnswer.contains("error") && NamesAnError(inAnswer["error"], inNumbers))
        return false;
    if (!inAnswer.contains("status"))
        return false;
    const json& status = inAnswer["status"];
    if (status.is_boolean())
        return status.get<bool>();
    if (status.is_number())
        return inNumbers.at("status");
    if (!status.is_string())
        return false;
    std::string text = status.get<std::string>();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text == "true" || text == "1" || text == "yes" || text == "ok" || text == "success";
}

// The text as the client's JSON reader reads it, for a strict reader: control characters inside
// strings escaped (the client's takes them as they are). With inAsKeys a byte order mark that opens
// a string as written is left out, as in the keys of the client's members; without, it stays, as the
// client's reader compares names.
std::string StrictForm(const std::string& inText, bool inAsKeys)
{
    static const std::string kByteOrderMark = "\xEF\xBB\xBF";
    static const char kHex[] = "0123456789abcdef";
    std::string strict;
    bool inString = false;
    for (std::size_t at = 0; at < inText.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(inText[at]);
        if (inString && c == '\\' && at + 1 < inText.size()) {
            strict += inText.substr(at++, 2);
            continue;
        }
        if (inString && c < 0x20) {
            strict += std::string("\\u00") + kHex[c >> 4] + kHex[c & 15];
            continue;
        }
        strict += static_cast<char>(c);
        if (c != '"')
            continue;
        inString = !inString;
        if (inAsKeys && inString && inText.compare(at + 1, kByteOrderMark.size(), kByteOrderMark) == 0)
            at += kByteOrderMark.size();
    }
    return strict;
}

// Whether the object at the top names a member that is read twice: two of its names that the client's
// reader compares as one or whose members have one key, of which one is a read member's key.
bool NamesAReadMemberTwice(const std::vector<std::string>& inCompared, const std::vector<std::string>& inKeys)
{
    static const std::set<std::string> kRead = {"status", "jobId", "data", "error"};
    for (std::size_t later = 0; later < inKeys.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const bool one = inCompared[earlier] == inCompared[later] || inKeys[earlier] == inKeys[later];
            if (one && (kRead.count(inKeys[earlier]) != 0 || kRead.count(inKeys[later]) != 0))
                return true;
        }
    }
    return false;
}

// The strict readings of the text: as the client compares names, and as its members' keys.
struct Readings {
    explicit Readings(const std::string& inText)
        : compared(StrictForm(inText, false)),
          keys(StrictForm(inText, true)),
          comparing(compared),
          keying(keys)
    {}

    bool Whole() const { return comparing.whole && keying.whole; }
    bool ReadMemberTwice() const { return NamesAReadMemberTwice(comparing.topNames, keying.topNames); }

    std::string compared;
    std::string keys;
    StrictReading comparing;
    StrictReading keying;
};

void CheckAccepted(const QVariantMap& inAnswer, const std::string& inText)
{
    Check(!inAnswer.isEmpty());
    // Where a strict reader reads the text whole too, it finds no read member twice, and the answer
    // is yes exactly in the documented forms (the strict reader keeps the last of other members).
    const Readings readings(inText);
    if (!readings.Whole())
        return;
    Check(!readings.ReadMemberTwice());
    const json parsed = json::parse(readings.keys);
    Check(parsed.is_object() && !parsed.empty());
    const bool yes = IsYes(parsed, readings.keying.topNumbers);
    Check(JobRequests::ServiceAccepted(inAnswer) == yes);
    if (!yes) {
        const QString refusal = JobRequests::ServiceRefusalText(inAnswer, QString::fromStdString(inText));
        const QString error = inAnswer.value(QStringLiteral("error")).toString();
        Check(error.isEmpty() ? refusal.startsWith(QStringLiteral("The web service refused the request"))
                              : refusal == error);
    }
}

void CheckRefused(const std::runtime_error& inFailure, int inCode, const std::string& inText)
{
    const std::string what = inFailure.what();
    if (!IsAnswerStatus(inCode)) {
        Check(what.rfind(std::to_string(inCode), 0) == 0
              || dynamic_cast<const TravokServiceRefusal*>(&inFailure));
        return;
    }
    Check(!dynamic_cast<const TravokServiceRefusal*>(&inFailure));
    // A whole JSON object with members and no read member twice is an answer, numbers a double cannot
    // hold among them.
    const Readings readings(inText);
    if (readings.Whole() && !readings.ReadMemberTwice() && !readings.keying.tooDeep) {
        const json parsed = json::parse(readings.keys);
        Check(!parsed.is_object() || parsed.empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    const std::string input(reinterpret_cast<const char*>(inData), inSize);
    const std::size_t lineEnd = std::min(input.find('\n'), input.size());
    const std::string statusLine = input.substr(0, lineEnd);
    const std::size_t digits = std::min<std::size_t>(3, statusLine.find_first_not_of("0123456789"));
    const int code = digits == 0 ? 0 : std::atoi(statusLine.substr(0, digits).c_str());
    const QString reason = QString::fromStdString(statusLine.substr(std::min(digits + 1, statusLine.size())));
    const std::string body = input.substr(std::min(lineEnd + 1, input.size()));
    const GBuffer answer(body.data(), static_cast<int32>(body.size()));
    // The client reads the body as text: up to its first zero byte, line ends as "\n".
    const std::string text = GBufferToQString(answer).toStdString();
    try {
        CheckAccepted(ReadServiceAnswer(code, reason, answer), text);
        Check(IsAnswerStatus(code));
    } catch (const std::runtime_error& failure) {
        CheckRefused(failure, code, text);
    }
    return 0;
}
