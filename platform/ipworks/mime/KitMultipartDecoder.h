#pragma once

#include "platform/ipworks/mime/KitMimeHeaders.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace IPWorksKit::Mime {

// The MIME component's result codes.
enum ErrorCode : int {
    kNoMessage = 1301,          // no message file given
    kCannotReadMessage = 1302,  // the message file cannot be read
    kNotMultipart = 1303,       // the content type is not multipart or names no boundary
    kNoHeaderSeparator = 1304,  // a part's header block does not end
    kNoClosingBoundary = 1305,  // the body ends before its closing boundary
    kCannotCreateFile = 1306,   // no temporary file for a decoded part
    kInvalidPartIndex = 1307,
    kPartTooLarge = 1308,  // a part too large for what was asked of it
};

struct DecodeError : std::runtime_error {
    DecodeError(int inCode, const std::string& inText) : std::runtime_error(inText), code(inCode) {}
    int code;
};

// Receives the parts of a multipart body as the decoder finds them.
class PartSink {
public:
    virtual ~PartSink() = default;
    virtual void BeginPart(HeaderFields inHeaders, std::string inHeaderText) = 0;
    virtual void PartData(const char* inBytes, std::size_t inCount) = 0;
    virtual void EndPart() = 0;
};

// Takes a multipart body apart as it streams in, holding no more than one read plus the
// delimiter's length: any read boundary may split a delimiter or a header block.
// Failures throw DecodeError.
class MultipartDecoder {
public:
    MultipartDecoder(const std::string& inBoundary, PartSink& ioSink);

    void Feed(const char* inBytes, std::size_t inCount);
    // The end of the body: it must have reached the closing delimiter.
    void Finish();

private:
    enum class State { kPreamble, kAfterDelimiter, kHeaders, kBody, kEpilogue };

    // Each returns false when it needs more bytes.
    bool StepPreamble();
    bool StepAfterDelimiter();
    bool StepHeaders();
    bool StepBody();

    std::string mDelimiter;  // CR LF "--" boundary
    PartSink& mSink;
    State mState = State::kPreamble;
    std::string mPending;
};

}  // namespace IPWorksKit::Mime
