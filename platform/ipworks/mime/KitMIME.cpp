/*
 * Decodes a multipart MIME message file into parts that the component exposes as indexed
 * properties. Decode opens the file named by the Message property and takes the header block from
 * the file itself, unless header fields were already set. It then requires a multipart
 * Content-Type with a boundary of 1 to 70 characters and feeds the rest of the bytes to a
 * MultipartDecoder, whose Collector builds one Part per part delivered. A part stays in memory
 * until it has a file name or outgrows kMemoryPartLimit; from then on its bytes go to a file in
 * the PartFolder under TempFilePath. Every part getter goes through ReadPart, which checks the
 * index.
 */
#include "platform/ipworks/mime/KitMIME.h"

#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/mime/KitMultipartDecoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace IPWorksKit {

namespace {

namespace Property = IPWorks::MIMENumbers::Property;
namespace Method = IPWorks::MIMENumbers::Method;

constexpr std::size_t kReadSize = 64 * 1024;
// The longest header block at the start of a message file.
constexpr std::size_t kMaxMessageHeader = 64 * 1024;
// RFC 2046: a boundary has 1 to 70 characters.
constexpr std::size_t kMaxBoundary = 70;

// An open file descriptor, closed with the object.
class Descriptor {
public:
    // -1 stands for no descriptor; Close closes only a non-negative one and leaves -1 behind.
    explicit Descriptor(int inFd = -1) : mFd(inFd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return mFd; }
    void Reset(int inFd)
    {
        Close();
        mFd = inFd;
    }
    void Close()
    {
        if (mFd >= 0)
            close(mFd);
        mFd = -1;
    }

private:
    int mFd;
};

// Loops until every byte is written, since write may take fewer than asked; an EINTR interruption
// is retried, while an error or a write of 0 bytes throws kCannotCreateFile.
void WriteAll(int inFd, const char* inBytes, std::size_t inCount)
{
    while (inCount > 0) {
        const ssize_t written = write(inFd, inBytes, inCount);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw Mime::DecodeError(Mime::kCannotCreateFile,
                                    "Can't write to file (disk full?): " + std::string(std::strerror(errno)));
        inBytes += written;
        inCount -= static_cast<std::size_t>(written);
    }
}

// Reads up to inCount bytes; 0 at the end.
std::size_t ReadSome(int inFd, char* outBytes, std::size_t inCount)
{
    // Retries reads that EINTR interrupted; any other read error throws kCannotReadMessage, so a
    // return of 0 always means the end of the file.
    for (;;) {
        const ssize_t got = read(inFd, outBytes, inCount);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw Mime::DecodeError(Mime::kCannotReadMessage,
                                    "Can't read Message file: " + std::string(std::strerror(errno)));
    }
}

}  // namespace

// size counts every byte delivered for the part, whether it sits in text or in the file, so it
// stays right after the part moves to a file.
struct MIMEComponent::Part {
    Mime::HeaderFields headers;
    std::string headerText;
    std::string name;
    std::string fileName;
    std::string disposition;
    std::string contentType;
    std::string encoding;
    std::string charset;
    std::string text;  // the content while it stays in memory
    std::string file;  // the decoded file, when it went to one
    int64_t size = 0;
};

// Builds the parts as the decoder delivers them.
class MIMEComponent::Collector : public Mime::PartSink {
public:
    Collector(std::vector<Part>& ioParts, Mime::PartFolder& ioFolder, const std::string& inBase)
        : mParts(ioParts), mFolder(ioFolder), mBase(inBase)
    {}

    // contentType keeps the whole Content-Type value with its parameters, while charset is read
    // from the parsed parameters; name and fileName come from Content-Disposition, not
    // Content-Type.
    void BeginPart(Mime::HeaderFields inHeaders, std::string inHeaderText) override
    {
        Part part;
        const Mime::HeaderValue disposition =
            Mime::ParseHeaderValue(FindHeader(inHeaders, "Content-Disposition"));
        const Mime::HeaderValue type = Mime::ParseHeaderValue(FindHeader(inHeaders, "Content-Type"));
        part.disposition = disposition.token;
        part.name = disposition.Parameter("name");
        part.fileName = disposition.Parameter("filename");
        part.contentType = FindHeader(inHeaders, "Content-Type");
        part.charset = type.Parameter("charset");
        part.encoding = FindHeader(inHeaders, "Content-Transfer-Encoding");
        part.headers = std::move(inHeaders);
        part.headerText = std::move(inHeaderText);
        // The part must be in mParts before OpenFile, which numbers the file by mParts.size() and
        // stores the path in mParts.back(); the first part becomes "part-1". A part with a file
        // name is written to a file from its first byte.
        mParts.push_back(std::move(part));
        if (!mParts.back().fileName.empty())
            OpenFile();
    }

    void PartData(const char* inBytes, std::size_t inCount) override
    {
        Part& part = mParts.back();
        part.size += static_cast<int64_t>(inCount);
        // Once the buffered text plus this chunk would pass kMemoryPartLimit, the buffered text is
        // moved to a new file and its memory released; this chunk and every later one of the part
        // then go to the file.
        if (mFile.Get() < 0 && part.text.size() + inCount > kMemoryPartLimit) {
            OpenFile();
            WriteAll(mFile.Get(), part.text.data(), part.text.size());
            part.text.clear();
            part.text.shrink_to_fit();
        }
        if (mFile.Get() >= 0)
            WriteAll(mFile.Get(), inBytes, inCount);
        else
            part.text.append(inBytes, inCount);
    }

    // A failing close is reported as a write failure, since buffered writes can fail there; in
    // both paths the descriptor is dropped so the next part starts in memory.
    void EndPart() override
    {
        if (mFile.Get() >= 0 && close(mFile.Get()) != 0) {
            mFile.Reset(-1);
            throw Mime::DecodeError(Mime::kCannotCreateFile, "Can't write to file (disk full?)");
        }
        mFile.Reset(-1);
    }

private:
    void OpenFile()
    {
        // Makes the part folder under the TempFilePath base before each file, then names the file
        // after the current part's 1-based number.
        mFolder.Create(mBase);
        mFile.Reset(mFolder.CreateFile("part-" + std::to_string(mParts.size()), mParts.back().file));
    }

    std::vector<Part>& mParts;
    Mime::PartFolder& mFolder;
    // Refers to the component's TempFilePath string, which outlives the collector inside Decode.
    const std::string& mBase;
    Descriptor mFile;
};

MIMEComponent::MIMEComponent(const ComponentSetup& inSetup) : Component(inSetup)
{
    // Binds TempFilePath as a text setting straight to mTempFilePath, so Config can change where
    // decoded files go.
    GetSettings().AddText("TempFilePath", mTempFilePath);
}

MIMEComponent::~MIMEComponent() = default;

const ComponentTable<MIMEComponent>& MIMEComponent::Table()
{
    using C = MIMEComponent;
    // Builds a read-only text property that reads one string field of a Part through a member
    // pointer, with the index check of ReadPart.
    auto partText = [](int inNumber, std::string Part::*inField) {
        return PropertyEntry<C>{
            inNumber, IPWorks::ValueKind::kText, nullptr, [inField](C& c, int i) {
                return c.ReadPart(i, [inField](const Part& p) { return PropertyValue{p.*inField, 0}; });
            }};
    };
    // The static table is built on the first call and shared by every component.
    static const ComponentTable<C> sTable(
        {
            BytesProperty<C>(
                Property::kMessage,
                [](C& c, const std::string& v) {
                    // Only stores the path; nothing is opened or checked until Decode.
                    c.mMessagePath = v;
                    return c.Succeed();
                },
                [](C& c) { return c.mMessagePath; }),
            IntProperty<C>(
                Property::kHeaderCount, [](C& c, int n) { return c.SetHeaderCount(n); },
                [](C& c) { return static_cast<int>(c.mHeaders.size()); }),
            PropertyEntry<C>{
                Property::kHeaderName, IPWorks::ValueKind::kText,
                [](C& c, int i, const PropertyValue& v) { return c.SetHeaderText(i, v.bytes, true); },
                [](C& c, int i) { return c.GetHeaderText(i, true); }},
            PropertyEntry<C>{
                Property::kHeaderValue, IPWorks::ValueKind::kText,
                [](C& c, int i, const PropertyValue& v) { return c.SetHeaderText(i, v.bytes, false); },
                [](C& c, int i) { return c.GetHeaderText(i, false); }},
            TextProperty<C>(
                Property::kHeadersText,
                [](C& c, const std::string& v) {
                    // Replaces every header field; once any header is set, Decode reads the file
                    // as a body without headers of its own.
                    c.mHeaders = Mime::ParseHeaderLines(v);
                    return c.Succeed();
                },
                [](C& c) { return Mime::HeaderLinesText(c.mHeaders); }),
            IntProperty<C>(Property::kPartCount, nullptr,
                           [](C& c) { return static_cast<int>(c.mParts.size()); }),
            partText(Property::kPartProperty10, &Part::disposition),
            partText(Property::kPartProperty11, &Part::contentType),
            partText(Property::kPartProperty13, &Part::encoding),
            partText(Property::kPartProperty14, &Part::headerText),
            partText(Property::kPartDecodedFile, &Part::file),
            PropertyEntry<C>{Property::kPartText, IPWorks::ValueKind::kText, nullptr,
                             [](C& c, int i) { return c.GetPartText(i); }},
            partText(Property::kPartFileName, &Part::fileName),
            partText(Property::kPartProperty19, &Part::charset),
            partText(Property::kPartName, &Part::name),
            PropertyEntry<C>{Property::kPartSize, IPWorks::ValueKind::kInt, nullptr,
                             [](C& c, int i) {
                                 // Sizes above INT_MAX are clamped, so a 3 GB part reports
                                 // 2147483647.
                                 return c.ReadPart(i, [](const Part& p) {
                                     // Sizes beyond the 32-bit property stop at its limit.
                                     return PropertyValue{std::string(), p.size > INT_MAX ? INT_MAX : p.size};
                                 });
                             }},
        },
        {
            ConfigMethod<C>(Method::kConfig),
            {Method::kDecode, [](C& c, MethodCall&) { return c.Decode(); }},
        });
    return sTable;
}

int MIMEComponent::SetHeaderCount(int inCount)
{
    if (inCount < 0)
        return Fail(IPWORKS_ERROR_INVALID_VALUE, Name() + ": the header count cannot be negative");
    // Growing adds empty fields and shrinking drops the last ones; a count of 0 makes Decode read
    // the headers from the file again.
    mHeaders.resize(static_cast<std::size_t>(inCount));
    return Succeed();
}

int MIMEComponent::SetHeaderText(int inIndex, const std::string& inText, bool inIsName)
{
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= mHeaders.size())
        return Fail(Mime::kInvalidPartIndex,
                    Name() + ": header index " + std::to_string(inIndex) + " out of range");
    // Refusing CR and LF keeps each name or value to a single header line.
    if (inText.find_first_of("\r\n") != std::string::npos)
        return Fail(IPWORKS_ERROR_INVALID_VALUE, Name() + ": a header field cannot hold a line break");
    (inIsName ? mHeaders[inIndex].name : mHeaders[inIndex].value) = inText;
    return Succeed();
}

PropertyValue MIMEComponent::GetHeaderText(int inIndex, bool inIsName)
{
    // An out-of-range index records the failure with kInvalidPartIndex and returns an empty value.
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= mHeaders.size()) {
        Fail(Mime::kInvalidPartIndex, Name() + ": header index " + std::to_string(inIndex) + " out of range");
        return PropertyValue();
    }
    return PropertyValue{inIsName ? mHeaders[inIndex].name : mHeaders[inIndex].value, 0};
}

template <class Read>
PropertyValue MIMEComponent::ReadPart(int inIndex, Read inRead)
{
    // inRead runs only for a valid index, so the readers passed in need no check of their own.
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= mParts.size()) {
        Fail(Mime::kInvalidPartIndex, Name() + ": Invalid Part Index " + std::to_string(inIndex));
        return PropertyValue();
    }
    return inRead(mParts[inIndex]);
}

PropertyValue MIMEComponent::GetPartText(int inIndex)
{
    return ReadPart(inIndex, [this](const Part& p) {
        // Parts still in memory are returned as they are; a part in a file above kTextPartLimit
        // fails whole rather than returning a truncated text.
        if (p.file.empty())
            return PropertyValue{p.text, 0};
        // A part in a file is handed out whole or not at all, never cut.
        if (p.size > kTextPartLimit) {
            Fail(Mime::kPartTooLarge,
                 Name() + ": the part is too large to read as text; read its decoded file");
            return PropertyValue();
        }
        // O_NOFOLLOW makes the open fail when the path is a symbolic link.
        Descriptor file(open(p.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (file.Get() < 0) {
            Fail(Mime::kCannotReadMessage, Name() + ": cannot read the decoded part");
            return PropertyValue();
        }
        // The buffer is sized from the byte count kept while decoding; if the file holds fewer
        // bytes, the resize below trims the text to what was read.
        std::string text(static_cast<std::size_t>(p.size), '\0');
        std::size_t done = 0;
        while (done < text.size()) {
            const std::size_t got = ReadSome(file.Get(), &text[done], text.size() - done);
            if (got == 0)
                break;
            done += got;
        }
        text.resize(done);
        return PropertyValue{std::move(text), 0};
    });
}

void MIMEComponent::ClearParts()
{
    // The folder removal also deletes the decoded files, so file paths from an earlier Decode no
    // longer hold.
    mParts.clear();
    mFolder.Remove();
}

int MIMEComponent::Decode()
{
    // Clearing first means a failed Decode never leaves parts of an earlier message behind.
    ClearParts();
    try {
        if (mMessagePath.empty())
            throw Mime::DecodeError(Mime::kNoMessage, "No file given");
        Descriptor message(open(mMessagePath.c_str(), O_RDONLY | O_CLOEXEC));
        if (message.Get() < 0)
            throw Mime::DecodeError(Mime::kCannotReadMessage,
                                    "Can't read Message file: " + std::string(std::strerror(errno)));

        std::string buffer(kReadSize, '\0');
        std::string start;  // bytes read before the body is known to begin
        if (mHeaders.empty()) {
            // The message carries its own header lines.
            std::size_t end = std::string::npos;
            std::size_t separator = 0;
            // Reads 64 KiB chunks into start and searches all of it each round, first for CRLF
            // CRLF, then for LF LF; for "A: b\r\n\r\nbody", end is 4 and the separator length is
            // 4. Past 64 KiB without a blank line, or at the end of the file, the search stops and
            // fails.
            while (end == std::string::npos) {
                const std::size_t got = ReadSome(message.Get(), &buffer[0], buffer.size());
                if (got == 0)
                    break;
                start.append(buffer, 0, got);
                if ((end = start.find("\r\n\r\n")) != std::string::npos)
                    separator = 4;
                else if ((end = start.find("\n\n")) != std::string::npos)
                    separator = 2;
                else if (start.size() > kMaxMessageHeader)
                    break;
            }
            if (end == std::string::npos)
                throw Mime::DecodeError(Mime::kNoHeaderSeparator, "No header separator found");
            mHeaders = Mime::ParseHeaderLines(start.substr(0, end));
            // The bytes after the blank line stay in start as the beginning of the body.
            start.erase(0, end + separator);
        }

        const Mime::HeaderValue type = Mime::ParseHeaderValue(Mime::FindHeader(mHeaders, "Content-Type"));
        const std::string boundary = type.Parameter("boundary");
        // The type must begin with "multipart/", and a boundary that is empty or longer than 70
        // characters is refused, because the decoder splits on it.
        if (type.token.compare(0, 10, "multipart/") != 0 || boundary.empty()
            || boundary.size() > kMaxBoundary)
            throw Mime::DecodeError(Mime::kNotMultipart, "No MIME-boundary found");

        // The collector writes straight into mParts and mFolder, so parts appear as the decoder
        // delivers them.
        Collector collector(mParts, mFolder, mTempFilePath);
        Mime::MultipartDecoder decoder(boundary, collector);
        // The body bytes already read during the header search go to the decoder first, keeping
        // the input in order.
        decoder.Feed(start.data(), start.size());
        for (;;) {
            const std::size_t got = ReadSome(message.Get(), &buffer[0], buffer.size());
            if (got == 0)
                break;
            decoder.Feed(buffer.data(), got);
        }
        // Tells the decoder that the input has ended.
        decoder.Finish();
        return Succeed();
    } catch (const Mime::DecodeError& e) {
        // Any decoding error drops the parts and files made so far, and its code and text become
        // the component's failure.
        ClearParts();
        return Fail(e.code, e.what());
    }
}

}  // namespace IPWorksKit
