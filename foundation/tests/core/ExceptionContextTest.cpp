/*
 * Tests how exceptions pick up the context set by GExceptionContextGuard objects alive on the
 * throwing thread. The full message puts the innermost guard's path, text or formatted ID before
 * the message, joined by a colon and a space. The fixture provides the string tables, and
 * FullMessageOfThrow throws and catches one GSimpleException to read the message a handler would
 * see. The cases cover nesting, copies and rethrows, the moment the context is taken, memory
 * exceptions, two threads at once, the process-wide new-handler and the English failure texts.
 */
#include "foundation/core/GCustomException.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GStringTables.h"
#include "foundation/core/PUNIXSystemException.h"
#include "foundation/tests/TestStrings.h"
#include "foundation/tests/core/StringTablesFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>

using foundationtest::UTF8;

namespace {

using ExceptionContexts = StringTablesFixture;

// The English text of kNotFound; every expected full message below is this text with a context
// prefixed.
const std::string kNotFound = "File or directory not found or incomplete path name";

// Throwing rather than only constructing checks what a handler sees after unwinding; guards in the
// caller's scope are still alive when the exception is built.
std::string FullMessageOfThrow(int32 inID)
{
    try {
        throw GSimpleException(inID);
    } catch (const GException& error) {
        return UTF8(error.GetFullMessageString());
    }
}

TEST_F(ExceptionContexts, WithoutGuardTheFullMessageIsTheMessage)
{
    GSimpleException error(GErrorID::kNotFound);
    EXPECT_TRUE(error.GetContext().IsEmpty());
    EXPECT_EQ(UTF8(error.GetMessageString()), kNotFound);
    EXPECT_EQ(UTF8(error.GetFullMessageString()), kNotFound);
}

TEST_F(ExceptionContexts, GuardsNameWhatTheThreadWasDoing)
{
    GPathName path("/tmp/x");
    GPathName first("/a/x");
    GPathName second("/b");
    GString text("Saving the report");
    // Each case runs its guards inside its own lambda, so they are destroyed before the next case
    // and leave no context behind.
    struct Case {
        const char* name;
        std::function<std::string()> run;
        std::string full;
    };
    const Case cases[] = {
        {"path",
         [&] {
             GExceptionContextGuard guard(path);
             return FullMessageOfThrow(GErrorID::kNotFound);
         },
         "/tmp/x: " + kNotFound},
        {"text",
         [&] {
             GExceptionContextGuard guard(text);
             return FullMessageOfThrow(GErrorID::kNotFound);
         },
         "Saving the report: " + kNotFound},
        {"id",
         [&] {
             // An ID alone is replaced by its table text, here "Buffer too long".
             GExceptionContextGuard guard(GErrorID::kBufferTooLong);
             return FullMessageOfThrow(GErrorID::kNotFound);
         },
         "Buffer too long: " + kNotFound},
        {"id with two paths",
         [&] {
             // With an ID and two paths, the ID's text is a template: "Moving %1 to %2" is filled
             // with /a/x and /b.
             GExceptionContextGuard guard(GErrorID::kMoving, first, second);
             return FullMessageOfThrow(GErrorID::kNotFound);
         },
         "Moving /a/x to /b: " + kNotFound},
        {"nested: the inner one counts",
         [&] {
             GExceptionContextGuard outer(first);
             // Only the innermost live guard is used, so the outer path /a/x does not appear.
             GExceptionContextGuard inner(path);
             return FullMessageOfThrow(GErrorID::kNotFound);
         },
         "/tmp/x: " + kNotFound},
        {"after the inner scope",
         [&] {
             GExceptionContextGuard outer(first);
             {
                 GExceptionContextGuard inner(path);
             }
             // Once the inner guard's scope has ended, the outer guard's context is in force
             // again.
             return FullMessageOfThrow(GErrorID::kNotFound);
         },
         "/a/x: " + kNotFound},
        {"missing id empties everything",
         [&] {
             GExceptionContextGuard guard(path);
             // 12345 has no string table entry, and the whole full message comes out empty,
             // context included.
             return FullMessageOfThrow(12345);
         },
         ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.full) << c.name;
    // All lambdas have returned, so no guard is left on this thread and the message is bare again.
    EXPECT_EQ(FullMessageOfThrow(GErrorID::kNotFound), kNotFound);
}

TEST_F(ExceptionContexts, CaughtExceptionKeepsItsContextAndCopiesTakeTheirOwn)
{
    GPathName path("/tmp/x");
    GPathName other("/tmp/y");
    try {
        try {
            GExceptionContextGuard guard(path);
            throw GSimpleException(GErrorID::kNotFound);
        } catch (const GException& error) {
            EXPECT_EQ(UTF8(error.GetFullMessageString()), "/tmp/x: " + kNotFound);
            // The guard from the inner try is gone by now, so a copy built here takes an empty
            // context and shows only the message, while keeping the ID.
            GException copy(error);
            EXPECT_EQ(copy.GetID(), GErrorID::kNotFound);
            EXPECT_EQ(UTF8(copy.GetFullMessageString()), kNotFound);
            GExceptionContextGuard guard(other);
            // This copy is built while the new guard is alive, so it carries /tmp/y and not the
            // /tmp/x of the exception it copies.
            throw GException(error);
        }
    } catch (const GException& rethrown) {
        EXPECT_EQ(UTF8(rethrown.GetFullMessageString()), "/tmp/y: " + kNotFound);
    }
}

TEST_F(ExceptionContexts, ContextsTakeThePathsWhenTheExceptionIsBuilt)
{
    GPathName path("/tmp/x");
    GExceptionContextGuard guard(path);
    // The guard follows the path object, and the path is read when the exception is built: it sees
    // /tmp/z, and the later change to /tmp/w is not seen.
    path.SetPath(GString("/tmp/z"));
    GSimpleException error(GErrorID::kNotFound);
    path.SetPath(GString("/tmp/w"));
    EXPECT_EQ(UTF8(error.GetFullMessageString()), "/tmp/z: " + kNotFound);
}

TEST_F(ExceptionContexts, MemoryExceptionsCarryNoContext)
{
    GPathName path("/tmp/x");
    GExceptionContextGuard guard(path);
    try {
        throw GMemoryException();
    } catch (const std::bad_alloc& error) {
        // GMemoryException derives from std::bad_alloc, so the handler for bad_alloc catches it,
        // and the cast gets back the foundation type to read its context.
        const auto& memoryError = dynamic_cast<const GMemoryException&>(error);
        // Although a guard is alive, the context stays empty and the full message is the bare
        // text.
        EXPECT_TRUE(memoryError.GetContext().IsEmpty());
        EXPECT_EQ(UTF8(memoryError.GetFullMessageString()), "Out of memory");
    }
}

TEST_F(ExceptionContexts, FullMessagesOnTwoThreadsAtOnce)
{
    // Each thread throws under two guards of its own 300 times; any mixing of contexts across
    // threads, or use of the outer guard, shows up as a different full message.
    constexpr int kRounds = 300;
    std::string results[2];
    auto work = [&](int index) {
        GPathName outer(index == 0 ? "/first/outer" : "/second/outer");
        GPathName inner(index == 0 ? "/first/inner" : "/second/inner");
        std::string expected = UTF8(inner.GetText()) + ": " + kNotFound;
        for (int round = 0; round < kRounds; ++round) {
            GExceptionContextGuard outerGuard(outer);
            GExceptionContextGuard innerGuard(inner);
            std::string full = FullMessageOfThrow(GErrorID::kNotFound);
            if (full != expected) {
                // The first wrong message is kept, so a failure shows what was seen rather than
                // only that it differed.
                results[index] = full;
                return;
            }
        }
        results[index] = expected;
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(results[0], "/first/inner: " + kNotFound);
    EXPECT_EQ(results[1], "/second/inner: " + kNotFound);
    // Contexts belong to the thread that set them, so the main thread sees none.
    EXPECT_EQ(FullMessageOfThrow(GErrorID::kNotFound), kNotFound);
}

// The handler's address is what the test compares; it throws bad_alloc, so an allocation that
// calls it still fails instead of retrying without end.
void MarkerNewHandler()
{
    throw std::bad_alloc();
}

// Building an exception copies its context without touching the process-wide new-handler,
// which another thread may be running at that moment.
TEST_F(ExceptionContexts, BuildingExceptionsLeavesTheNewHandlerAlone)
{
    const std::new_handler previous = std::set_new_handler(&MarkerNewHandler);
    bool changed[2] = {false, false};
    auto work = [&](int index) {
        GPathName path(index == 0 ? "/first" : "/second");
        // A thread stops at the first round in which another handler is installed.
        for (int round = 0; round < 300 && !changed[index]; ++round) {
            GExceptionContextGuard guard(path);
            FullMessageOfThrow(GErrorID::kNotFound);
            changed[index] = std::get_new_handler() != &MarkerNewHandler;
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(std::get_new_handler(), &MarkerNewHandler);
    // The earlier handler is restored before the last checks, so the tests after this one run with
    // the handler they had before.
    std::set_new_handler(previous);
    EXPECT_FALSE(changed[0]);
    EXPECT_FALSE(changed[1]);
}

TEST_F(ExceptionContexts, CustomAndSystemExceptions)
{
    GCustomException custom(GErrorID::kPlatformFileError, GString("The volume went away"));
    EXPECT_EQ(UTF8(custom.GetMessageString()), "The volume went away");
    // An empty text given explicitly is kept as the message, while leaving the text out falls back
    // to the ID's table entry.
    EXPECT_EQ(UTF8(GCustomException(GErrorID::kDirectoryFull, GString()).GetMessageString()), "");
    EXPECT_EQ(UTF8(GCustomException(GErrorID::kDirectoryFull).GetMessageString()), "File directory full");
    GCustomException copy(custom);
    EXPECT_EQ(UTF8(copy.GetMessageString()), "The volume went away");
    GCustomException assigned(GErrorID::kDirectoryFull);
    // Assignment takes both the ID and the custom text from the source.
    assigned = custom;
    EXPECT_EQ(assigned.GetID(), GErrorID::kPlatformFileError);
    EXPECT_EQ(UTF8(assigned.GetMessageString()), "The volume went away");

    PUNIXSystemException system(2);
    EXPECT_EQ(system.GetID(), GErrorID::kUNIXSystemError);
    EXPECT_EQ(system.GetErrorNumber(), 2);
    // The expected text comes from std::strerror(2), so the check does not depend on the
    // platform's wording.
    EXPECT_EQ(UTF8(system.GetMessageString()), std::strerror(2));
    GPathName path("/tmp/missing");
    GExceptionContextGuard guard(path);
    // A system exception takes the guard's path like the other kinds.
    EXPECT_EQ(UTF8(PUNIXSystemException(2).GetFullMessageString()),
              std::string("/tmp/missing: ") + std::strerror(2));
}

TEST_F(ExceptionContexts, EnglishFailureTexts)
{
    struct Case {
        int32 id;
        const char* text;
    };
    const Case cases[] = {
        {GErrorID::kGeneral, "General Exception"},
        {GErrorID::kOutOfMemory, "Out of memory"},
        {GErrorID::kCannotWriteFile, "Could not write data to file"},
        {GErrorID::kDirectoryFull, "File directory full"},
        {GErrorID::kBusy, "Directory is not empty (or: One or more files are open or File is busy )"},
        {GErrorID::kPathNotRelative, "Path is not relative"},
        {GErrorID::kMoving, "Moving %1 to %2"},
        {GErrorID::kFilesNotLocked,
         "Internal error. Files are not locked. Please contact Velmora Support "
         "(https://support.velmora.com)."},
        {GErrorID::kThreadResourcesExhausted,
         "System error, contact your System Administrator: \"The system lacked the necessary resources to "
         "create another thread, or the system-imposed limit on the total number of threads in a process "
         "would be exceeded.\""},
        {GErrorID::kThreadCreateFailed,
         "System error, contact your System Administrator: \"Error creating thread\""},
        {GErrorID::kPlatformFileError, "Internal Cocoa file system error"},
        {GErrorID::kBufferTooLong, "Buffer too long"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UTF8(GSimpleException(c.id).GetMessageString()), c.text) << c.id;
    // Without a guard, the %1 and %2 of the template stay unfilled.
    EXPECT_EQ(UTF8(GSimpleException(GErrorID::kMoving).GetFullMessageString()), "Moving %1 to %2");
    GHashTable<int32, GString> texts;
    CopyStringTableTexts(*FindLanguageTable(GString("enUS")), texts);
    // 149 is the number of entries in the English table, so adding or removing a text changes this
    // count.
    EXPECT_EQ(texts.GetCount(), 149);
}

}  // namespace
