#include "foundation/core/PMacFileLeftBehind.h"

#include "foundation/core/GCustomException.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <sys/stat.h>

namespace {

thread_local PMacFileLeftBehind* tListener = nullptr;

}  // namespace

PMacFileLeftBehind::PMacFileLeftBehind() : mOuter(tListener)
{
    tListener = this;
}

PMacFileLeftBehind::~PMacFileLeftBehind()
{
    tListener = mOuter;
}

const char* PMacFileLeftBehind::LeftOutKind(const std::string& inText)
{
    struct stat status;
    if (!PMacFileSupport::Stat(inText, status))
        return nullptr;
    if (S_ISFIFO(status.st_mode))
        return "a pipe";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "a device";
    return nullptr;
}

void PMacFileLeftBehind::TellNotCopied(const std::string& inText, const char* inKind)
{
    const std::string line = "Not copied: " + PMacFileSupport::EscapedText(inText) + " is " + inKind
                             + ", which a copy never reads.";
    if (tListener == nullptr)
        throw GCustomException(GErrorID::kPlatformFileError,
                               GString(line.c_str(), GUTF8Encoding::GetDefault(), GString::kToUnicode));
    tListener->mLines.push_back(line);
}

bool PMacFileLeftBehind::TellRemained(const std::string& inText)
{
    if (tListener == nullptr)
        return false;
    tListener->mLines.push_back("Remained at the source: " + PMacFileSupport::EscapedText(inText));
    return true;
}
