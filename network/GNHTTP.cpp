/*
 * Creates HTTP client front objects by asking the process-wide factory for their implementation,
 * and offers a one-call download into a new private file in the temporary folder. Construction
 * throws GNException when the library is not started. DownloadToTemporaryFile claims the file
 * before any network work, then downloads with a fresh implementation, and on any GException
 * deletes that file and returns false.
 */
#include "network/GNHTTP.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/PUNIXSystemException.h"
#include "foundation/services/GFileSystem.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNFactory.h"
#include "network/GNKitText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

namespace {

constexpr int32 kTemporaryFolder = -2;
constexpr int kNameAttempts = 100;

GNHTTPImp* CreateImplementation(bool inMime, bool inAcceptAnyCertificate)
{
    GNFactory* factory = GNFactory::GetInstance();
    // A null factory means the library is not started; throwing here keeps mImp from ever being
    // null.
    if (factory == nullptr)
        throw GNException(GNErrorID::kInternal, GString("the network library is not started"), GString());
    return factory->CreateHTTP(inMime, inAcceptAnyCertificate);
}

// A new empty file "Vel_DownLoad_" and eight random characters in the folder, made the way mkstemp
// makes one: created exclusively, never through a link, readable and writable by this user only.
GPathName CreateDownloadFile(const GPathName& inFolder)
{
    static const char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    // The bound is the size minus 2 because sizeof counts the closing NUL: 62 characters give
    // indices 0 to 61.
    std::uniform_int_distribution<int> pick(0, int(sizeof kCharacters) - 2);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = "Vel_DownLoad_";
        for (int i = 0; i < 8; ++i)
            name += kCharacters[pick(random)];
        const GPathName file(inFolder, GPathName(name.c_str()));
        const GBuffer path = GNStringToUTF8(file.GetSystemPath());
        const int descriptor =
            open(path.GetCString(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // The descriptor only claims the name; the download is given the path, not this
        // descriptor.
        if (descriptor >= 0) {
            close(descriptor);
            return file;
        }
        // A taken name (EEXIST) tries another; any other error is thrown at once, and after 100
        // taken names the loop gives up.
        if (errno != EEXIST)
            throw PUNIXSystemException(errno);
    }
    throw GSimpleException(GErrorID::kUniqueNameFailed);
}

}  // namespace

GNHTTPImp::~GNHTTPImp() = default;

GNHTTP::GNHTTP(bool inMime, bool inAcceptAnyCertificate)
    : mImp(CreateImplementation(inMime, inAcceptAnyCertificate))
{}

GNHTTP::~GNHTTP() = default;

bool GNHTTP::DownloadToTemporaryFile(const GString& inURL, GPathName& outFile)
{
    const GPathName folder = GFileSystem::GetSpecialFolder(kTemporaryFolder);
    std::unique_ptr<GNHTTPImp> http;
    // Cleared first so the catch deletes only a file this call created, never a path the caller
    // passed in.
    outFile.Clear();
    try {
        outFile = CreateDownloadFile(folder);
        // Multipart mode on, certificate checking kept.
        http.reset(CreateImplementation(true, false));
        http->SetURL(inURL);
        http->DownloadToFile(outFile, nullptr);
        return true;
    } catch (const GException&) {
        http.reset();
        if (!outFile.IsEmpty())
            GFileSystem::TryDeleteFile(outFile);
        return false;
    }
}
