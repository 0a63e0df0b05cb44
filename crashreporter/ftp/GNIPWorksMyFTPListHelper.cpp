/*
 * Runs one listing of a remote folder. Create picks the MLSD subclass or the LIST/NLST subclass
 * from the owner. Run wraps the subclass's FetchListing between setting and restoring the transfer
 * mode, the current folder and the remote file, then hands the entries on through Deliver.
 */
#include "crashreporter/ftp/GNIPWorksMyFTPListHelper.h"

#include "crashreporter/ftp/GNFtpRemotePath.h"
#include "crashreporter/ftp/GNIPWorksMyFTP.h"
#include "crashreporter/ftp/GNIPWorksMyFTPListMlsdHelper.h"
#include "crashreporter/ftp/GNIPWorksMyFTPListNlstHelper.h"

namespace {

namespace Property = IPWorks::FTPNumbers::Property;

constexpr int32 kAsciiMode = 1;

}  // namespace

GNIPWorksMyFTPListHelper* GNIPWorksMyFTPListHelper::Create(GNIPWorksMyFTP& ioOwner)
{
    // Only when MLSD is allowed and was seen advertised; anything else gets the two-listing
    // helper.
    if (ioOwner.IsMLSDAvailable())
        return new GNIPWorksMyFTPListMlsdHelper(ioOwner);
    return new GNIPWorksMyFTPListNlstHelper(ioOwner);
}

int32 GNIPWorksMyFTPListHelper::Run(const GBuffer& inPath, GNFtpItemCallback* inCallback)
{
    int32 result = mOwner.KitSetInt(Property::kTransferMode, kAsciiMode);
    if (result != 0)
        return result;
    const GBuffer current = mOwner.KitGetText(Property::kRemoteFolder);
    mFolder = IsAbsoluteRemotePath(inPath) ? inPath : ResolveRemotePath(inPath, current);
    if ((result = mOwner.KitSetText(Property::kRemoteFolder, mFolder)) != 0)
        return result;
    const GBuffer savedFile = mOwner.KitGetText(Property::kRemoteFile);
    // An empty remote file makes the listing cover the whole folder; the saved one goes back
    // afterwards.
    if ((result = mOwner.KitSetText(Property::kRemoteFile, GBuffer())) != 0)
        return result;
    if ((result = FetchListing()) != 0)
        return result;
    if ((result = mOwner.KitSetText(Property::kRemoteFile, savedFile)) != 0)
        return result;
    if ((result = mOwner.KitSetText(Property::kRemoteFolder, current)) != 0)
        return result;
    // Entries go out only after both properties are back, so callbacks see the kit as before Run.
    Deliver(inCallback);
    return 0;
}
