#include "network/ipworks/GNIPWorksHTTPResumer.h"

#include "foundation/core/GFileInStream.h"
#include "foundation/core/GString.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/GFileSystemIterator.h"

namespace {

const GBuffer kContentLength("Content-Length");
// A sidecar holds a URL and a number: anything longer is not one of ours.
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
    GFileInStream stream(inPath);
    return stream.GetSize();
}

void DeleteIfThere(const GPathName& inPath)
{
    if (!inPath.IsEmpty() && GFileSystem::FileExists(inPath))
        GFileSystem::TryDeleteFile(inPath);
}

}  // namespace

GNIPWorksHTTPResumer::GNIPWorksHTTPResumer(const GPathName& inFolder, const GBuffer& inURL)
    : mFolder(inFolder), mURL(inURL)
{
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
    CloseDataFile();
    // A partial body without its sidecar cannot be resumed.
    const bool hasSidecar = !mSidecarFile.IsEmpty() && GFileSystem::FileExists(mSidecarFile);
    if (!hasSidecar)
        DeleteIfThere(mDataFile);
}

bool GNIPWorksHTTPResumer::ReadSidecar(const GPathName& inSidecar)
{
    const GBuffer content = ReadSmallFile(inSidecar);
    int32 position = 0;
    GBuffer line;
    if (!NextLine(content, position, line) || !(line == mURL))
        return false;
    mDataFile = GPathName(mFolder, GPathName(inSidecar.GetNameWithoutExtension()));
    mSidecarFile = inSidecar;
    if (!NextLine(content, position, line))
        return false;
    mContentLength = line.ToInt64();
    return true;
}

void GNIPWorksHTTPResumer::CreateDataFile()
{
    mSidecarFile.Clear();
    GFileSystem::CreateUniqueFile(GPathName(mFolder, GPathName("HTTPDownload_")), mDataFile, nullptr, false);
    if (!mDataFile.IsEmpty() && !GFileSystem::FileExists(mDataFile))
        mDataFile.Clear();
}

void GNIPWorksHTTPResumer::StartAfresh()
{
    CloseDataFile();
    DeleteIfThere(mDataFile);
    DeleteIfThere(mSidecarFile);
    CreateDataFile();
    mPartialFound = false;
    mPercent = 0;
}

bool GNIPWorksHTTPResumer::Prepare(const Headers& inHeaders, GBuffer& outRange)
{
    outRange = GBuffer();
    mRangeAsked = false;
    if (!mPartialFound)
        return true;
    const GBuffer* length = inHeaders.Lookup(kContentLength);
    // The same resource as before, and a data file that is a true beginning of it.
    if (length != nullptr && !length->IsEmpty() && length->ToInt64() == mContentLength
        && GFileSystem::FileExists(mDataFile)) {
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
            return true;
        }
    }
    StartAfresh();
    return true;
}

void GNIPWorksHTTPResumer::OnHeaders(int32 inStatus, const Headers& inHeaders)
{
    // An error page is not the resource.
    mKeepsBody = inStatus >= 200 && inStatus < 300;
    if (!mKeepsBody)
        return;
    // The server ignored the range: the whole body follows and replaces what is on disk.
    if (mRangeAsked && inStatus == 200) {
        CloseDataFile();
        GFileOutStream truncate(mDataFile, true);
        mPartialFound = false;
        mRangeAsked = false;
        mPercent = 0;
    }
    if (mPartialFound || mDataFile.IsEmpty())
        return;
    mSidecarFile = mDataFile;
    mSidecarFile.SetExtension(GString("txt"));
    const GBuffer* length = inHeaders.Lookup(kContentLength);
    if (length == nullptr) {
        // Without a length the download cannot be resumed: no sidecar.
        mSidecarFile.Clear();
        return;
    }
    WriteSidecar(*length);
    mContentLength = length->ToInt64();
}

void GNIPWorksHTTPResumer::WriteSidecar(const GBuffer& inLength)
{
    GBuffer content(mURL);
    content += "\r\n";
    content += inLength;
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
    CloseDataFile();
    if (GFileSystem::FileExists(mDataFile)) {
        GFileSystem::SetLocked(mDataFile, false);
        if (FileSize(mDataFile) > 0)
            GFileSystem::CopyFileToPath(mDataFile, inTarget, true, true);
    }
    Discard();
}

void GNIPWorksHTTPResumer::Discard()
{
    CloseDataFile();
    DeleteIfThere(mDataFile);
    DeleteIfThere(mSidecarFile);
}
