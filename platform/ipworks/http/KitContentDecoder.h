#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace IPWorksKit {

// Decodes a body in one or more content codings (deflate, gzip, br, zstd), streaming: each block
// that arrives is decoded at once, in pieces of bounded size, so that a small body that decodes to
// much never sits in memory. A body is whole only when every coded stream in it reached its own end:
// a body that ends before (a cut connection that still looked complete, or an empty body) fails.
//
// Bytes after the end of a stream: gzip reads them as a further member when they start one, as
// gunzip does; otherwise, as browsers do, bytes after a gzip, deflate or br stream that ended with its
// own check are no content and are left out. zstd reads them as further frames, and anything that is
// no frame is broken, as browsers find it.
class ContentDecoder {
public:
    // Takes a piece of decoded bytes, at most kMaxPieceBytes; false stops the decoding.
    using Output = std::function<bool(const char* inBytes, std::size_t inCount)>;
    static constexpr std::size_t kMaxPieceBytes = 64 * 1024;

    // inCodings in the order they were applied, each one that Decodes() knows.
    explicit ContentDecoder(const std::vector<std::string>& inCodings);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Whether a coding of that name is decoded here.
    static bool Decodes(const std::string& inCoding);

    // Decodes the next bytes of the body into ioOutput. Returns why the body cannot be decoded, or
    // empty (also when ioOutput stopped it).
    std::string Decode(const char* inBytes, std::size_t inCount, const Output& ioOutput);
    // At the body's end: why it is not whole, or empty.
    std::string Finish() const;

    class Stage;

private:
    // Feeds bytes to the stage at inIndex, or to the output after the last stage.
    bool Feed(std::size_t inIndex, const char* inBytes, std::size_t inCount);

    std::vector<std::unique_ptr<Stage>> mStages;  // in decoding order, the last applied first
    const Output* mOutput = nullptr;
    std::string mBroken;
};

}  // namespace IPWorksKit
