// The remote file operations of the kit-backed FTP connection: not part of this build yet, each
// says so plainly.
#include "crashreporter/ftp/GNIPWorksFTPConnectionImp.h"

#include "network/GNException.h"

namespace {

[[noreturn]] void Unavailable(const char* inOperation)
{
    throw GNException(GNException::kInternalID,
                      GString(inOperation) + GString(" is not available in this build"), GString());
}

}  // namespace

void GNIPWorksFTPConnectionImp::ListFolder(const GBuffer&, GNFtpItemCallback*)
{
    Unavailable("Listing a remote folder");
}

int64 GNIPWorksFTPConnectionImp::GetFolderSize(const GBuffer&)
{
    Unavailable("The size of a remote folder");
}

void GNIPWorksFTPConnectionImp::DeleteItem(const GBuffer&, bool)
{
    Unavailable("Deleting a remote item");
}

void GNIPWorksFTPConnectionImp::DeleteFile(const GBuffer&, bool)
{
    Unavailable("Deleting a remote file");
}

void GNIPWorksFTPConnectionImp::DeleteFolder(const GBuffer&, bool)
{
    Unavailable("Deleting a remote folder");
}

void GNIPWorksFTPConnectionImp::RemoveFolder(const GBuffer&)
{
    Unavailable("Removing a remote folder");
}

void GNIPWorksFTPConnectionImp::Rename(const GBuffer&, const GBuffer&)
{
    Unavailable("Renaming a remote item");
}

void GNIPWorksFTPConnectionImp::MakeFolder(const GBuffer&)
{
    Unavailable("Making a remote folder");
}

void GNIPWorksFTPConnectionImp::UploadWithProgress(const GBuffer&, const GPathName&, GProgressor*)
{
    Unavailable("Uploading with progress");
}

void GNIPWorksFTPConnectionImp::Download(const GBuffer&, const GPathName&, bool)
{
    Unavailable("Downloading");
}

void GNIPWorksFTPConnectionImp::DownloadToUniqueFile(const GBuffer&, const GPathName&, GPathName&)
{
    Unavailable("Downloading");
}

void GNIPWorksFTPConnectionImp::DownloadWithProgress(const GBuffer&, const GPathName&, GProgressor*)
{
    Unavailable("Downloading");
}

bool GNIPWorksFTPConnectionImp::IsFile(const GBuffer&)
{
    Unavailable("Testing a remote item");
}

bool GNIPWorksFTPConnectionImp::IsFolder(const GBuffer&)
{
    Unavailable("Testing a remote item");
}

bool GNIPWorksFTPConnectionImp::IsEmptyFolder(const GBuffer&)
{
    Unavailable("Testing a remote item");
}

bool GNIPWorksFTPConnectionImp::Exists(const GBuffer&)
{
    Unavailable("Testing a remote item");
}

int64 GNIPWorksFTPConnectionImp::GetFileSize(const GBuffer&)
{
    Unavailable("The size of a remote file");
}
