// libFuzzer target: the web service's answers as the helper reads them. The input's first line is
// the HTTP status ("200 OK"), the rest the body. The web-service client takes an answer only with
// a success status but 206 and a body that is a JSON object with members and no name twice in one
// object (judged by a strict reader where it reads the text whole); other answers fail with the
// service's "error" text (a refusal) or a text that says what came, and a whole JSON object without
// a name twice is never refused. The job operations then take the answer as yes only for a
// "status" that is true, a number other than 0 or the text "true" in any letter case.

#include "helper/jobs/JobRequests.h"
#include "network/support/QtConversions.h"
#include "network/webservice/ServiceAnswer.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// What a strict JSON reader makes of the body: whether it is one JSON value read whole, and
// whether some object of it names a member twice.
class StrictReading : public nlohmann::json_sax<json> {
public:
    explicit StrictReading(const std::string& inText) { whole = json::sax_parse(inText, this); }

    bool whole = false;
    bool repeated = false;
    // JSON lets a reader limit numbers and nesting: the client's refuses numbers a double cannot
    // hold and more than 1,024 levels.
    bool beyondLimits = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t inValue, const string_t& inText) override
    {
        const std::string mantissa = inText.substr(0, inText.find_first_of("eE"));
        const bool zero = mantissa.find_first_of("123456789") == std::string::npos;
        beyondLimits |= !std::isfinite(inValue) || (inValue == 0 && !zero);
        return true;
    }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return Open(), mNames.emplace_back(), true; }
    bool key(string_t& inName) override
    {
        repeated |= !mNames.back().insert(inName).second;
        return true;
    }
    bool end_object() override { return --mDepth, mNames.pop_back(), true; }
    bool start_array(std::size_t) override { return Open(), true; }
    bool end_array() override { return --mDepth, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    void Open() { beyondLimits |= ++mDepth > 1024; }

    std::vector<std::set<std::string>> mNames;
    int mDepth = 0;
};

bool IsAnswerStatus(int inCode)
{
    return inCode / 100 == 2 && inCode != 206;
}

bool IsYes(const json& inStatus)
{
    if (inStatus.is_boolean())
        return inStatus.get<bool>();
    if (inStatus.is_number())
        return inStatus.get<double>() != 0;
    if (!inStatus.is_string())
        return false;
    std::string text = inStatus.get<std::string>();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text == "true";
}

// The text as the client's JSON reader reads it, for a strict reader: control characters inside
// strings escaped (the client's takes them as they are) and a byte order mark that opens a string
// left out (the client's drops it).
std::string StrictForm(const std::string& inText)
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
        if (inString && inText.compare(at + 1, kByteOrderMark.size(), kByteOrderMark) == 0)
            at += kByteOrderMark.size();
    }
    return strict;
}

void CheckAccepted(const QVariantMap& inAnswer, const std::string& inText)
{
    Check(!inAnswer.isEmpty());
    // Where a strict reader reads the text whole too, it finds no name twice in one object, and
    // the answer is yes exactly in the documented forms.
    const std::string strict = StrictForm(inText);
    const StrictReading reading(strict);
    if (!reading.whole)
        return;
    Check(!reading.repeated);
    const json parsed = json::parse(strict);
    Check(parsed.is_object() && !parsed.empty());
    const bool yes = parsed.contains("status") && IsYes(parsed["status"]);
    Check(JobRequests::ServiceAccepted(inAnswer) == yes);
    if (!yes) {
        const QString refusal = JobRequests::ServiceRefusalText(inAnswer);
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
    // A whole JSON object with members and no name twice is an answer.
    const StrictReading reading(inText);
    if (reading.whole && !reading.repeated && !reading.beyondLimits) {
        const json parsed = json::parse(inText);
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
