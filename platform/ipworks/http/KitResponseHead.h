#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace IPWorksKit {

// The head of an answer.
struct ResponseHead {
    std::string statusLine;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of the first header of that name (case-insensitive), or null.
    const std::string* Find(const std::string& inName) const;
};

// The length the head announces for the body: its first Content-Length, when that is a number of
// digits alone within int64_t; -1 otherwise (unknown).
int64_t AnnouncedLength(const ResponseHead& inHead);

// Reads the heads of one exchange from the header lines libcurl hands over, one at a time: interim
// answers (1xx), then the final answer's head, then the trailers of a chunked body, which change
// nothing.
class ResponseHeadReader {
public:
    enum class Step {
        kMore,       // the line was taken; a head is not complete yet, or it was an interim one
        kFinalHead,  // the line ended the final answer's head: Head() holds it
        kNoStatus,   // a status line without a status of three digits: no answer can be read
    };

    // Starts a new exchange.
    void Clear() { *this = ResponseHeadReader(); }
    // One line, with or without its line end.
    Step Add(const std::string& inLine);
    // The head read so far; the final one once Add gave kFinalHead.
    const ResponseHead& Head() const { return mHead; }
    // Whether Add gave kFinalHead.
    bool HasFinalHead() const { return mFinal; }

private:
    ResponseHead mHead;
    bool mFinal = false;
};

}  // namespace IPWorksKit
