#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

// Items a copy or a move leaves behind without failing: a pipe, socket or device (or a link to one),
// which a copy never opens, since reading a pipe waits for a writer that may never come and a device
// may never end; and what a move between file systems could not remove from its source once the copy
// stood complete at the destination. Each is told, one line, to the listener of the calling thread.
// Where nobody listens the operation fails at such an item instead, so that nothing is left behind
// unseen. Also told, but never a failure: what a copy whose data arrived could not carry over
// (permissions, access lists, dates) where the file system refuses it.
class PMacFileLeftBehind {
public:
    // Listens on the calling thread while it lives; the innermost listener hears.
    PMacFileLeftBehind();
    ~PMacFileLeftBehind();
    PMacFileLeftBehind(const PMacFileLeftBehind&) = delete;
    PMacFileLeftBehind& operator=(const PMacFileLeftBehind&) = delete;

    // The lines told, in order (UTF-8; bytes of names that are no text escaped).
    const std::vector<std::string>& GetLines() const { return mLines; }

    // What a copy leaves out at the system text ("a pipe", "a socket", "a device"; links followed), or
    // null for an item it copies.
    static const char* LeftOutKind(const std::string& inText);
    // The same for an item of that mode (a link is none of them: a move takes it as a link).
    static const char* KindOf(mode_t inMode);
    // The lines told: "Not copied: <item> is <kind>, which a copy never reads.", "Remained at the
    // source: <item>" (the item's bytes that are no text escaped), which names the file system when it is
    // read-only: "... (the file system mounted at "<mount point>" is read-only)".
    static std::string NotCopiedLine(const std::string& inText, const char* inKind);
    static std::string RemainedLine(const std::string& inText);
    // "Remained at the source of a move that was interrupted: <item>": what stayed of a killed move's source
    // when its removal was finished (PMacHiddenParts::FinishRemoval).
    static std::string RemainedOfInterruptedLine(const std::string& inText);
    // A copy leaves the item out: tells the listener, or throws GCustomException 40275 with the line
    // when nobody listens.
    static void TellNotCopied(const std::string& inText, const char* inKind);
    // A move could not remove these items from its source: tells the listener of each, or throws
    // GCustomException 40275 with the first one's line when nobody listens.
    static void TellRemained(const std::vector<std::string>& inTexts);
    // Tells the listener those lines of these items; nothing where nobody listens, since the collection of a
    // leftover never fails the operation that runs it.
    static void TellRemainedOfInterrupted(const std::vector<std::string>& inTexts);
    // The copy of the item did not keep its inWhat ("permissions", "dates", ...) for the reason
    // inError (an errno value): tells the listener "The copy of <item> did not keep its <what>:
    // <reason>."; nothing where nobody listens, since the copy stands all the same.
    static void TellNotKept(const std::string& inText, const char* inWhat, int inError);

private:
    static void Tell(const std::string& inLine);

    std::vector<std::string> mLines;
    PMacFileLeftBehind* mOuter;
};
