/*
 * Keeps a per-thread stack of PMacFileLeftBehind listeners linked through mOuter, with tListener
 * at the innermost, and formats the lines that copies and moves report to it. Tell throws its line
 * as a kPlatformFileError when no listener exists. TellRemainedOfInterrupted and TellNotKept
 * instead add their lines only when one does.
 */
#include "foundation/core/PMacFileLeftBehind.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <sys/stat.h>
#include <cstring>

namespace {

thread_local PMacFileLeftBehind* tListener = nullptr;

}  // namespace

// The listener that was innermost is kept in mOuter and restored by the destructor, so listeners
// must end in the reverse order of their creation on the same thread.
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
    // A failed stat gives null, so an item that cannot be reached counts as one a copy takes.
    return PMacFileSupport::Stat(inText, status) ? KindOf(status.st_mode) : nullptr;
}

const char* PMacFileLeftBehind::KindOf(mode_t inMode)
{
    if (S_ISFIFO(inMode))
        return "a pipe";
    if (S_ISSOCK(inMode))
        return "a socket";
    if (S_ISCHR(inMode) || S_ISBLK(inMode))
        return "a device";
    // Regular files, folders and any other mode give null.
    return nullptr;
}

std::string PMacFileLeftBehind::NotCopiedLine(const std::string& inText, const char* inKind)
{
    return "Not copied: " + PMacFileSupport::EscapedText(inText) + " is " + inKind
           + ", which a copy never reads.";
}

std::string PMacFileLeftBehind::RemainedLine(const std::string& inText)
{
    const std::string line = "Remained at the source: " + PMacFileSupport::EscapedText(inText);
    return PMacFileSupport::IsOnReadOnlyFileSystem(inText)
               ? line + " (" + PMacFileSupport::ReadOnlyText(inText) + ")"
               : line;
}

std::string PMacFileLeftBehind::RemainedOfInterruptedLine(const std::string& inText)
{
    return "Remained at the source of a move that was interrupted: " + PMacFileSupport::EscapedText(inText);
}

void PMacFileLeftBehind::TellNotCopied(const std::string& inText, const char* inKind)
{
    Tell(NotCopiedLine(inText, inKind));
}

void PMacFileLeftBehind::TellRemained(const std::vector<std::string>& inTexts)
{
    // With no listener the first Tell throws, so the items after it go unreported.
    for (const std::string& text : inTexts)
        Tell(RemainedLine(text));
}

void PMacFileLeftBehind::TellRemainedOfInterrupted(const std::vector<std::string>& inTexts)
{
    if (tListener != nullptr)
        for (const std::string& text : inTexts)
            tListener->mLines.push_back(RemainedOfInterruptedLine(text));
}

void PMacFileLeftBehind::TellNotKept(const std::string& inText, const char* inWhat, int inError)
{
    if (tListener != nullptr)
        tListener->mLines.push_back("The copy of " + PMacFileSupport::EscapedText(inText)
                                    + " did not keep its " + inWhat + ": " + std::strerror(inError) + ".");
}

void PMacFileLeftBehind::Tell(const std::string& inLine)
{
    if (tListener == nullptr)
        PMacFileSupport::ThrowText(GErrorID::kPlatformFileError, inLine);
    tListener->mLines.push_back(inLine);
}
