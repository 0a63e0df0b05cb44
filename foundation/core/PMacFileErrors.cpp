/*
 * Translates errors and path text between the platform and the library. A Linux errno becomes a
 * classic code through kErrnoCodes, and a classic code becomes a message id through its position
 * in kClassicCodes. ThrowOSError throws the exception for that id, while ThrowSystemError throws
 * the errno's system message instead. Paths cross as UTF-8 bytes, and FromSystemText refuses bytes
 * that are not UTF-8.
 */
#include "foundation/core/GCustomException.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace {

// The message id of the first classic code.
constexpr int32 kFirstClassicID = GErrorID::kDirectoryFull;

// Classic codes in the order of their message ids 40000 to 40051.
const int16 kClassicCodes[] = {-33,   -34,   -35,   -36,   -37,   -38,   -39,   -40,   -41,   -42,   -43,
                               -44,   -45,   -46,   -47,   -48,   -49,   -50,   -51,   -53,   -54,   -56,
                               -57,   -59,   -61,   -120,  -122,  -123,  -127,  -503,  -1300, -1301, -1302,
                               -1303, -1304, -1306, -1309, -1310, -1401, -1402, -1403, -1404, -1405, -1406,
                               -1407, -1409, -1410, -1411, -1421, -1422, -1423, -1424};

// One row of the errno table; several errno values may share the same code.
struct ErrnoCode {
    int error;
    int16 code;
};

// Linux errno values and the classic code a Mac would have reported.
const ErrnoCode kErrnoCodes[] = {
    {ENOENT, -43},   {ENOTDIR, -1407},      {EEXIST, -48}, {ENOTEMPTY, -47}, {EBUSY, -47},   {ETXTBSY, -47},
    {EACCES, -5000}, {EPERM, -5000},        {EROFS, -44},  {ENOSPC, -34},    {EDQUOT, -34},  {EFBIG, -34},
    {EISDIR, -1302}, {ENAMETOOLONG, -1410}, {EINVAL, -50}, {EIO, -36},       {EXDEV, -1303}, {EMFILE, -42},
    {ENFILE, -42},   {ELOOP, -43},          {EBADF, -51},  {ENXIO, -35},     {ENODEV, -35},
};

}  // namespace

int32 PMacFileSystemImp::OSErrorToMessageID(int16 inCode)
{
    // This is checked before the table, so it gets its own id.
    if (inCode == kAccessDeniedErr)
        return GErrorID::kAccessDenied;
    // Linear search by position: -35 sits at index 2 and gives kFirstClassicID + 2; a code that is
    // not listed gives kGeneral.
    for (size_t i = 0; i < std::size(kClassicCodes); ++i) {
        if (kClassicCodes[i] == inCode)
            return kFirstClassicID + int32(i);
    }
    return GErrorID::kGeneral;
}

void PMacFileSystemImp::ThrowOSError(int16 inCode)
{
    if (inCode == kNoErr)
        return;
    int32 id = OSErrorToMessageID(inCode);
    // Unknown codes throw a plain GException, and known ones throw a GSimpleException.
    if (id == GErrorID::kGeneral)
        throw GException(id);
    throw GSimpleException(id);
}

int16 PMacFileSystemImp::ErrnoToOSError(int inErrno)
{
    if (inErrno == 0)
        return kNoErr;
    // The first matching row wins; errno values that are not listed become kIOErr.
    for (const ErrnoCode& entry : kErrnoCodes) {
        if (entry.error == inErrno)
            return entry.code;
    }
    return kIOErr;
}

void PMacFileSystemImp::ThrowSystemError(int inErrno)
{
    // The message is the system's strerror text, decoded as UTF-8.
    throw GCustomException(GErrorID::kPlatformFileError,
                           GString(std::strerror(inErrno), GUTF8Encoding::GetDefault(), GString::kToUnicode));
}

void PMacFileSystemImp::CodeToBytes(int32 inCode, int32& outCode)
{
    uint32 code = uint32(inCode);
    // Reverses the byte order, so 0x11223344 becomes 0x44332211.
    outCode = int32((code >> 24) | ((code >> 8) & 0xFF00u) | ((code << 8) & 0xFF0000u) | (code << 24));
}

void PMacFileSystemImp::CheckPath(const GPathName& inPath)
{
    // Only absolute paths pass this check.
    if (inPath.IsRelative())
        throw GSimpleException(GErrorID::kInvalidPath);
}

std::string PMacFileSystemImp::ToSystemText(const GPathName& inPath)
{
    GBuffer bytes = inPath.GetSystemPath().ToBuffer(GUTF8Encoding::GetDefault());
    // An empty path gives an empty string without reading the buffer's data.
    if (bytes.GetLength() == 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetLength()));
}

GPathName PMacFileSystemImp::FromSystemText(const std::string& inText)
{
    // The text decoder ends at the first byte that is no UTF-8: such a path would name another item.
    if (!PMacFileSupport::IsUTF8Text(inText))
        PMacFileSupport::ThrowText(GErrorID::kBadName, PMacFileSupport::NotTextMessage(inText));
    // The bytes are decoded as UTF-8 into the system path, which reverses ToSystemText.
    GPathName path;
    path.SetSystemPath(
        GString(inText.data(), int(inText.size()), GUTF8Encoding::GetDefault(), GString::kToUnicode));
    return path;
}
