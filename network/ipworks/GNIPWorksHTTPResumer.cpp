#include "network/ipworks/GNIPWorksHTTPResumer.h"

#include "base/ContentCodingLabels.h"
#include "base/HiddenSiblings.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GFileInStream.h"
#include "foundation/core/GString.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacHiddenParts.h"
#include "foundation/core/PUNIXSystemException.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/GFileSystemIterator.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Headers = GNIPWorksHTTPResumer::Headers;

const GBuffer kContentLength("Content-Length");
constexpr char kDataFilePrefix[] = "HTTPDownload_";
// Data files are numbered with five digits.
constexpr unsigned kDataFileNumbers = 100000;
const GBuffer kContentRange("Content-Range");
constexpr int64 kUnknownLength = -1;
// A sidecar holds a URL, a number and a header value: anything longer is not one of ours.
constexpr int32 kMaxSidecarBytes = 64 * 1024;
// Visible plain files of the folder itself.
constexpr int32 kReportFiles = 1;
constexpr int32 kRecurseNowhere = 0;

bool IsLineEnd(uint8 inByte)
{
    return inByte == '\r' || inByte == '\n';
}

// The line that starts at ioPosition, which moves past its line end (CR, LF or CR LF); false when
// no line starts there.
bool NextLine(const GBuffer& inText, int32& ioPosition, GBuffer& outLine)
{
    if (ioPosition >= inText.GetLength())
        return false;
    int32 end = ioPosition;
    while (end < inText.GetLength() && !IsLineEnd(inText.GetData()[end]))
        ++end;
    inText.GetRange(outLine, ioPosition, end - ioPosition);
    ioPosition = end;
    if (ioPosition < inText.GetLength() && inText.GetData()[ioPosition] == '\r')
        ++ioPosition;
    if (ioPosition < inText.GetLength() && inText.GetData()[ioPosition] == '\n')
        ++ioPosition;
    return true;
}

GBuffer ReadSmallFile(const GPathName& inPath)
{
    GFileInStream stream(inPath);
    GBuffer content;
    GBuffer block;
    while (content.GetLength() < kMaxSidecarBytes && stream.Read(block, 1024) > 0)
        content += block;
    return content;
}

int64 FileSize(const GPathName& inPath)
{
    if (!GFileSystem::FileExists(inPath))
        return 0;
    GFileInStream stream(inPath);
    return stream.GetSize();
}

// A decimal number that is the whole text; false for anything else.
bool ReadNumber(const std::string& inText, int64& outNumber)
{
    const char* end = inText.data() + inText.size();
    const auto [stop, error] = std::from_chars(inText.data(), end, outNumber);
    return error == std::errc() && stop == end && !inText.empty() && inText[0] != '-';
}

// The length a header announces; kUnknownLength without one.
int64 AnnouncedLength(const GBuffer* inValue)
{
    int64 length = 0;
    return inValue != nullptr && ReadNumber(inValue->GetCString(), length) ? length : kUnknownLength;
}

// "bytes <first>-<last>/<length or *>": the part's first byte and the resource's length
// (kUnknownLength for "*"); false when the text is not of that form.
bool ReadContentRange(const GBuffer* inValue, int64& outFirst, int64& outLength)
{
    if (inValue == nullptr)
        return false;
    const std::string text = inValue->GetCString();
    const std::string::size_type dash = text.find('-');
    const std::string::size_type slash = text.find('/');
    int64 last = 0;
    if (text.compare(0, 6, "bytes ") != 0 || dash == std::string::npos || slash == std::string::npos
        || slash < dash || !ReadNumber(text.substr(6, dash - 6), outFirst)
        || !ReadNumber(text.substr(dash + 1, slash - dash - 1), last) || last < outFirst)
        return false;
    const std::string length = text.substr(slash + 1);
    outLength = kUnknownLength;
    return length == "*" || (ReadNumber(length, outLength) && last < outLength);
}

// The value of a header named inName in any letter case; null when the answer has none.
const GBuffer* FindHeader(const Headers& inHeaders, const char* inName)
{
    for (int32 slot = 0; slot < inHeaders.GetCapacity(); ++slot) {
        if (inHeaders.IsOccupied(slot) && strcasecmp(inHeaders.GetKey(slot).GetCString(), inName) == 0)
            return &inHeaders.GetValue(slot);
    }
    return nullptr;
}

// Text that fits one header line and one sidecar line.
bool IsOneLine(const GBuffer& inText)
{
    for (int32 i = 0; i < inText.GetLength(); ++i) {
        if (inText.GetData()[i] < 0x20 || inText.GetData()[i] == 0x7F)
            return false;
    }
    return !inText.IsEmpty();
}

bool IsEntityTag(const GBuffer& inValue)
{
    return inValue.GetLength() >= 2 && inValue.GetData()[0] == '"';
}

// What an If-Range may carry: a strong entity tag, else the date of the last change; empty when
// the answer has neither (a weak tag does not name one version).
GBuffer ValidatorOf(const Headers& inHeaders)
{
    const GBuffer* tag = FindHeader(inHeaders, "ETag");
    if (tag != nullptr && IsEntityTag(*tag) && IsOneLine(*tag))
        return *tag;
    const GBuffer* date = FindHeader(inHeaders, "Last-Modified");
    return date != nullptr && IsOneLine(*date) ? *date : GBuffer();
}

// A body in a content coding reaches the data file decoded: its length is not the announced one.
// Labels that name no coding ("utf-8") leave the bytes as they were sent.
bool IsContentCoded(const Headers& inHeaders)
{
    const GBuffer* coding = FindHeader(inHeaders, "Content-Encoding");
    if (coding == nullptr)
        return false;
    const std::vector<std::string> labels = travok::ContentCodingLabels({coding->GetCString()});
    return !labels.empty() && !travok::NameNoContentCoding(labels);
}

void DeleteIfThere(const GPathName& inPath)
{
    if (!inPath.IsEmpty() && GFileSystem::FileExists(inPath))
        GFileSystem::TryDeleteFile(inPath);
}

}  // namespace

const GBuffer GNIPWorksHTTPResumer::kNoValidator;

GNIPWorksHTTPResumer::GNIPWorksHTTPResumer(const GPathName& inFolder, const GBuffer& inURL)
    : mFolder(inFolder), mURL(inURL)
{
    RemoveLeftovers();
    for (GFileSystemIterator walk(mFolder, kReportFiles, kRecurseNowhere); walk.IsValid(); walk.Next()) {
        const GPathName& file = *walk.GetCurrent();
        if (file.GetExtension() == GString("txt") && ReadSidecar(file)) {
            mPartialFound = true;
            break;
        }
    }
    if (!mPartialFound)
        CreateDataFile();
}

GNIPWorksHTTPResumer::~GNIPWorksHTTPResumer()
{
    // A partial body without its sidecar cannot be resumed, nor one whose writes did not all arrive.
    const bool closed = CloseDataFile() == 0;
    const bool hasSidecar = !mSidecarFile.IsEmpty() && GFileSystem::FileExists(mSidecarFile);
    if (!closed)
        DeleteIfThere(mSidecarFile);
    if (!closed || !hasSidecar)
        DeleteIfThere(mDataFile);
    Unmark();
}

bool GNIPWorksHTTPResumer::ReadSidecar(const GPathName& inSidecar)
{
    const GBuffer content = ReadSmallFile(inSidecar);
    int32 position = 0;
    GBuffer line;
    if (!NextLine(content, position, line) || !(line == mURL))
        return false;
    const GPathName dataFile(mFolder, GPathName(inSidecar.GetNameWithoutExtension()));
    // A data file that is a link would be appended to wherever it leads: nothing of ours to resume.
    if (GFileSystem::IsAlias(dataFile))
        return false;
    mDataFile = dataFile;
    mSidecarFile = inSidecar;
    if (!NextLine(content, position, line))
        return false;
    mContentLength = line.ToInt64();
    mLengthKnown = true;
    // Sidecars of earlier versions hold no validator; one that is no header value is not ours.
    mValidator = GBuffer();
    return !NextLine(content, position, mValidator) || IsOneLine(mValidator);
}

// A new, empty data file "HTTPDownload_NNNNN", marked before it is made: a resumer killed at any moment
// leaves nothing that the next one does not collect.
void GNIPWorksHTTPResumer::CreateDataFile()
{
    mSidecarFile.Clear();
    mDataFile.Clear();
    if (!GFileSystem::FolderExists(mFolder))
        GFileSystem::CreateFolder(mFolder);
    static std::atomic<unsigned> sNumber{std::random_device()()};
    for (unsigned attempt = 0; attempt < kDataFileNumbers; ++attempt) {
        char number[8];
        std::snprintf(number, sizeof number, "%05u", sNumber++ % kDataFileNumbers);
        const GPathName candidate(mFolder, GPathName((std::string(kDataFilePrefix) + number).c_str()));
        Mark(candidate);
        const std::string path = PMacFileSupport::UsableText(candidate);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        const int error = errno;
        if (file >= 0) {
            ::close(file);
            mDataFile = candidate;
            return;
        }
        Unmark();
        if (error != EEXIST)
            throw GNException(GNErrorID::kCannotCreateLocalFile, GString(path.c_str()), GString());
    }
    throw GSimpleException(GErrorID::kUniqueNameFailed);
}

void GNIPWorksHTTPResumer::StartAfresh()
{
    CloseDataFile();
    DeleteIfThere(mDataFile);
    DeleteIfThere(mSidecarFile);
    Unmark();
    CreateDataFile();
    mPartialFound = false;
    mLengthKnown = false;
    mPercent = 0;
    mValidator = GBuffer();
}

bool GNIPWorksHTTPResumer::Prepare(const Headers& inHeaders, GBuffer& outRange)
{
    outRange = GBuffer();
    mRangeAsked = false;
    if (!mPartialFound)
        return true;
    const GBuffer* length = inHeaders.Lookup(kContentLength);
    // The same version as before, and a data file that is a true beginning of it.
    if (length != nullptr && !length->IsEmpty() && length->ToInt64() == mContentLength
        && !IsOtherVersion(inHeaders, false) && GFileSystem::FileExists(mDataFile)) {
        const int64 size = FileSize(mDataFile);
        if (size == mContentLength) {
            mPercent = 100;
            return false;
        }
        if (size < mContentLength) {
            mPercent = int32(size * 100 / mContentLength);
            outRange.AssignInt64(size);
            outRange += "-";
            mRangeAsked = true;
            mRangeStart = size;
            return true;
        }
    }
    StartAfresh();
    return true;
}

bool GNIPWorksHTTPResumer::OnHeaders(int32 inStatus, const Headers& inHeaders)
{
    mKeepsBody = false;
    // An error page is not the resource; the request fails with its status.
    if (inStatus < 200 || inStatus > 299)
        return true;
    if (mDataFile.IsEmpty())
        return true;
    if (inStatus == 200 || inStatus == 203) {
        const bool coded = IsContentCoded(inHeaders);
        RestartWith(coded ? kUnknownLength : AnnouncedLength(inHeaders.Lookup(kContentLength)), inHeaders);
        return true;
    }
    if (inStatus != 206)
        return false;
    // A part of a coded body cannot be decoded on its own.
    if (IsContentCoded(inHeaders))
        RefusePart("The server sent a part in a content coding");
    int64 first = 0;
    int64 length = kUnknownLength;
    const bool readable = ReadContentRange(inHeaders.Lookup(kContentRange), first, length);
    // A part from the start is the resource only where its length tells when it is complete.
    if (readable && first == 0 && length != kUnknownLength) {
        RestartWith(length, inHeaders);
        return true;
    }
    const bool asked =
        mRangeAsked && first == mRangeStart && (length == kUnknownLength || length == mContentLength);
    if (!readable || !asked)
        RefusePart("The server sent another part than the one asked for");
    // Appended to the bytes of another version it would make a file that never was.
    if (IsOtherVersion(inHeaders, true))
        RefusePart("The server sent a part of another version of the file");
    mKeepsBody = true;
    return true;
}

bool GNIPWorksHTTPResumer::IsOtherVersion(const Headers& inHeaders, bool inTagRequired) const
{
    if (mValidator.IsEmpty())
        return false;
    // A part must name its version by tag (RFC 9110 15.3.7); Last-Modified may be left out.
    const bool tag = IsEntityTag(mValidator);
    const GBuffer* value = FindHeader(inHeaders, tag ? "ETag" : "Last-Modified");
    if (value == nullptr)
        return tag && inTagRequired;
    return !(*value == mValidator);
}

void GNIPWorksHTTPResumer::RefusePart(const char* inWhy)
{
    StartAfresh();
    throw GNException(GNErrorID::kRangeNotSupported, GString(inWhy), GString());
}

void GNIPWorksHTTPResumer::RestartWith(int64 inLength, const Headers& inHeaders)
{
    mKeepsBody = true;
    // What the data file held is replaced; a fresh one is empty already.
    if (mPartialFound || mRangeAsked) {
        CloseDataFile();
        GFileOutStream truncate(mDataFile, true);
        // Marked before its sidecar goes: a kill in between leaves nothing that no one collects.
        Mark(mDataFile);
        DeleteIfThere(mSidecarFile);
    }
    mPartialFound = false;
    mRangeAsked = false;
    mPercent = 0;
    mSidecarFile = mDataFile;
    mSidecarFile.SetExtension(GString("txt"));
    mLengthKnown = inLength != kUnknownLength;
    if (mLengthKnown)
        mContentLength = inLength;
    mValidator = ValidatorOf(inHeaders);
    // Without a length, or with only a tag that If-Range cannot carry (a weak one), a later part
    // could not be told from a part of another version: no sidecar, nothing to resume.
    const bool unusableTag = mValidator.IsEmpty() && FindHeader(inHeaders, "ETag") != nullptr;
    if (!mLengthKnown || unusableTag) {
        mSidecarFile.Clear();
        Mark(mDataFile);
        return;
    }
    WriteSidecar(inLength);
    Unmark();
}

void GNIPWorksHTTPResumer::Mark(const GPathName& inDataFile)
{
    if (!mMarker.empty() || inDataFile.IsEmpty())
        return;
    for (;;) {
        const std::string marker = PMacHiddenParts::SiblingFor(PMacFileSupport::UsableText(inDataFile),
                                                               PMacHiddenParts::kDownloadingTag);
        const int file = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0)
            throw GNException(GNErrorID::kCannotCreateLocalFile, GString(marker.c_str()), GString());
        // Held while this resumer works: a resumer in another PID namespace, which cannot see this
        // process, leaves it alone. One that a collector took first is its to remove.
        if (travok::hidden::HoldNewPart(file)) {
            mMarker = marker;
            mMarkerFile = file;
            return;
        }
        ::close(file);
    }
}

void GNIPWorksHTTPResumer::Unmark()
{
    if (!mMarker.empty())
        ::unlink(mMarker.c_str());
    mMarker.clear();
    if (mMarkerFile >= 0)
        ::close(mMarkerFile);
    mMarkerFile = -1;
}

void GNIPWorksHTTPResumer::RemoveLeftovers()
{
    const std::string folder = PMacFileSupport::UsableText(mFolder);
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
    if (!listing)
        return;
    std::vector<std::string> markers;
    while (const dirent* entry = ::readdir(listing.get())) {
        travok::hidden::Sibling part;
        if (travok::hidden::ReadSibling(entry->d_name, part) && part.tag == PMacHiddenParts::kDownloadingTag
            && part.itemName.rfind(kDataFilePrefix, 0) == 0)
            markers.push_back(entry->d_name);
    }
    for (const std::string& name : markers) {
        travok::hidden::Sibling part;
        travok::hidden::ReadSibling(name, part);
        // Claimed with its lock, which only one collector gets while the marker stands: the data file
        // that another collector removed and a new download took meanwhile is never removed.
        const travok::hidden::PartClaim claim(::dirfd(listing.get()), name, part.process, part.made);
        if (!claim.Claimed())
            continue;
        const std::string data = PMacFileSupport::JoinText(folder, part.itemName);
        // A data file that got its sidecar before the kill can be resumed.
        if (!PMacFileSupport::Exists(data + ".txt"))
            ::unlink(data.c_str());
        ::unlinkat(::dirfd(listing.get()), name.c_str(), 0);
    }
}

void GNIPWorksHTTPResumer::WriteSidecar(int64 inLength)
{
    GBuffer length;
    length.AssignInt64(inLength);
    GBuffer content(mURL);
    content += "\r\n";
    content += length;
    if (!mValidator.IsEmpty()) {
        content += "\r\n";
        content += mValidator;
    }
    GFileOutStream sidecar(mSidecarFile, true);
    sidecar.Write(content);
}

int32 GNIPWorksHTTPResumer::Write(const void* inBytes, int32 inCount)
{
    if (!mKeepsBody || mDataFile.IsEmpty())
        return 0;
    if (!mDataStream) {
        mDataStream = std::make_unique<GFileOutStream>(mDataFile, false);
        mDataStream->Seek(mDataStream->GetSize());
    }
    GBuffer block;
    block.Attach(const_cast<void*>(inBytes), inCount);
    return mDataStream->Write(block);
}

void GNIPWorksHTTPResumer::Finish(const GPathName& inTarget)
{
    if (mDataFile.IsEmpty())
        return;
    SettleDataFile();
    CheckLength();
    // Every data file that got here is the whole resource, an empty one too.
    if (GFileSystem::FileExists(mDataFile)) {
        GFileSystem::SetLocked(mDataFile, false);
        // A link at the target is replaced, as the plain download replaces it: never written through. A
        // copy that fails names the data file, the target, the step and why; the target stays as it was.
        try {
            GFileSystem::CopyFileToPath(mDataFile, inTarget, true, false);
        } catch (const GException& failure) {
            throw GNException::WithReason(GNErrorID::kCannotWriteLocalFile, failure.GetFullMessageString());
        }
    }
    Discard();
}

int GNIPWorksHTTPResumer::CloseDataFile(const char** outStep)
{
    if (!mDataStream)
        return 0;
    const std::unique_ptr<GFileOutStream> stream = std::move(mDataStream);
    GUNIXFile& file = *stream->GetFile();
    int error = ::fsync(file.GetDescriptor()) == 0 || errno == EINVAL ? 0 : errno;
    if (error != 0 && outStep != nullptr)
        *outStep = "its sync";
    try {
        file.Close();
    } catch (const PUNIXSystemException& failure) {
        if (error == 0 && outStep != nullptr)
            *outStep = "its close";
        error = error != 0 ? error : failure.GetErrorNumber();
    }
    return error;
}

void GNIPWorksHTTPResumer::SettleDataFile()
{
    const char* step = "";
    const int error = CloseDataFile(&step);
    if (error == 0)
        return;
    const std::string path = PMacFileSupport::UsableText(mDataFile);
    Discard();
    throw GNException::WithReason(GNErrorID::kCannotWriteLocalFile,
                                  GString((path + ": its data did not reach the file system at " + step + " ("
                                           + std::strerror(error) + ")")
                                              .c_str()));
}

void GNIPWorksHTTPResumer::CheckLength()
{
    const int64 size = FileSize(mDataFile);
    if (!mLengthKnown || size == mContentLength)
        return;
    const bool shorter = size < mContentLength;
    // A shorter data file is a beginning of the resource, to be resumed; a longer one is not.
    if (!shorter)
        Discard();
    throw GNException(shorter ? GNErrorID::kDroppedByRemoteHost : GNErrorID::kMessageTooLong,
                      GString("The download holds ") + GString(static_cast<long long>(size)) + GString(" of ")
                          + GString(static_cast<long long>(mContentLength)) + GString(" bytes"),
                      GString());
}

void GNIPWorksHTTPResumer::Discard()
{
    CloseDataFile();
    DeleteIfThere(mDataFile);
    DeleteIfThere(mSidecarFile);
    Unmark();
}
