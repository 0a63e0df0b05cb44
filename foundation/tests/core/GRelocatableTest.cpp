// Tables refuse element types that cannot be moved bytewise, at compile time:
// these tests run the compiler on small sources and look at its verdict.

#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace {

// Outcome of one compiler run. ran is false when the compiler could not be started or did not exit
// normally, and the tests then skip.
struct CompileResult {
    bool ran = false;
    bool succeeded = false;
    std::string errors;
};

// Writes the source into a temporary folder and runs c++ -fsyntax-only on it with the source tree
// on the include path. Standard error goes into errors.txt, which is read back whatever the
// outcome.
CompileResult CompileSnippet(const std::string& inSource)
{
    travok::testing::TemporaryFolder folder("relocatable");
    const std::string source = folder.File("snippet.cpp");
    const std::string errors = folder.File("errors.txt");
    std::ofstream(source) << inSource;

    const std::string include = std::string("-I") + TRAVOK_SOURCE_DIR;
    const char* argv[] = {"c++", "-std=c++17", "-fsyntax-only", include.c_str(), source.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is the child's standard error, truncated so each run starts with an empty log.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    CompileResult result;
    pid_t pid;
    // posix_spawnp searches PATH for c++; a nonzero return leaves both ran and succeeded false.
    if (posix_spawnp(&pid, "c++", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
        int status = 0;
        // A compiler ended by a signal counts as not run, not as a refusal.
        result.ran = waitpid(pid, &status, 0) == pid && WIFEXITED(status);
        result.succeeded = result.ran && WEXITSTATUS(status) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::stringstream text;
    text << std::ifstream(errors).rdbuf();
    result.errors = text.str();
    return result;
}

const char* const kHeaders =
    "#include \"foundation/core/GBuffer.h\"\n"
    "#include \"foundation/core/GCharCode.h\"\n"
    "#include \"foundation/core/GHashTable.h\"\n"
    "#include \"foundation/core/GTable.h\"\n"
    "#include <string>\n";

TEST(RelocatableTest, FoundationValueTypesAreAccepted)
{
    const CompileResult result = CompileSnippet(std::string(kHeaders) +
        "void Use() { GTable<GBuffer> a; GTable<GCharCode> b; GTable<int*> c; GHashTable<GBuffer, GHashTable<int, int>> d; }\n");
    if (!result.ran)
        GTEST_SKIP() << "no compiler on this machine";
    EXPECT_TRUE(result.succeeded) << result.errors;
}

TEST(RelocatableTest, SelfReferencingTypesAreRefused)
{
    // Each snippet uses std::string as an element, value or key. The errors must mention
    // relocatable, so the refusal has to come from the library's check and not from an unrelated
    // compile error.
    for (const char* use : {"GTable<std::string> t; t.Append(\"x\");", "GHashTable<int, std::string> h;",
                            "GHashTable<std::string, int> h;"}) {
        const CompileResult result = CompileSnippet(std::string(kHeaders) + "void Use() { " + use + " }\n");
        // GTEST_SKIP returns from the test, so a missing compiler skips all remaining snippets.
        if (!result.ran)
            GTEST_SKIP() << "no compiler on this machine";
        EXPECT_FALSE(result.succeeded) << use;
        EXPECT_NE(result.errors.find("relocatable"), std::string::npos) << use << "\n" << result.errors;
    }
}

}  // namespace
