/*
 * Tests GPrefs, the static manager that holds one preference store per level and answers lookups
 * across them. The PrefsManager fixture installs four in-memory stores, and PrefsManagerScope
 * removes every store before and after each test so no test sees another's state. Lookups check
 * the user level, then machine, then defaults; a section whose name is set to "true" under
 * PrefSharing is read from and written to the shared store instead. Transactions and Shutdown act
 * on every installed store. Other tests cover typed, dated and scrambled values, opening the
 * standard file stores, and path resolvers.
 */
#include "foundation/core/GDateTime.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/GPrefMemoryModule.h"
#include "foundation/services/GPrefPathResolver.h"
#include "foundation/tests/services/PrefTestSupport.h"

#include <gtest/gtest.h>

namespace {

const GBuffer kColorsSection("Colors");
const GBuffer kInkKey("Ink");
// Each key in this section names another section; the value "true" shares the section with that
// name.
const GBuffer kSharing("PrefSharing");

// Shared, user, machine and defaults stores, all in memory, installed by level.
class PrefsManager : public testing::Test {
protected:
    // The levels are added out of order, so the lookup-order test relies on the manager sorting by
    // level, not by when a store was added; true is passed for stores made with new.
    PrefsManager()
    {
        for (int32 level :
             {GPrefs::kMachineLevel, GPrefs::kSharedLevel, GPrefs::kDefaultsLevel, GPrefs::kUserLevel})
            GPrefs::AddModule(level, new GPrefMemoryModule, true);
    }

    // Reaches a store by level directly, skipping the manager's sharing rules; the level must be
    // installed.
    static GPrefModule& At(int32 inLevel) { return *GPrefs::GetModule(inLevel); }
    // Colors/Ink as the manager resolves it across all levels.
    static std::string Value() { return PrefText(GPrefs::GetValue(kColorsSection, kInkKey)); }

    // Members are built before the constructor body runs, so leftover stores are removed before
    // the four are added, and removed again when the test ends.
    PrefsManagerScope mScope;
};

TEST(PrefsWithoutStores, LookupsAnswerEmptyAndChangesAreIgnored)
{
    PrefsManagerScope scope;
    EXPECT_EQ(&GPrefs::GetValue(kColorsSection, kInkKey), &GString::Empty);
    EXPECT_FALSE(GPrefs::GetBool(kColorsSection, kInkKey));
    EXPECT_EQ(GPrefs::GetInt(kColorsSection, kInkKey), 0);
    EXPECT_FALSE(GPrefs::HasKey(kColorsSection, kInkKey));
    // With no store at the user level the set is dropped and nothing becomes dirty.
    GPrefs::SetValue(GPrefs::kUserLevel, kColorsSection, kInkKey, GString("x"));
    EXPECT_FALSE(GPrefs::IsDirty());
}

TEST_F(PrefsManager, ModulesAreOrderedFromTheHighestLevel)
{
    ASSERT_EQ(GPrefs::GetModuleCount(), 4);
    // Each higher level overrides the one below it: defaults 5, then machine 4, then user 3.
    GPrefs::SetValue(GPrefs::kDefaultsLevel, kColorsSection, kInkKey, GString("5"));
    EXPECT_EQ(Value(), "5");
    GPrefs::SetValue(GPrefs::kMachineLevel, kColorsSection, kInkKey, GString("4"));
    EXPECT_EQ(Value(), "4");
    GPrefs::SetValue(GPrefs::kUserLevel, kColorsSection, kInkKey, GString("3"));
    EXPECT_EQ(Value(), "3");
    // Removing the user value lets the machine value show through again.
    GPrefs::RemoveKey(GPrefs::kUserLevel, kColorsSection, kInkKey);
    EXPECT_EQ(Value(), "4");
}

TEST_F(PrefsManager, UnsharedSectionsIgnoreTheSharedStore)
{
    // Colors is not shared, so Value ignores the shared store's entry, yet HasKey still finds it.
    At(GPrefs::kSharedLevel).SetValue(kColorsSection, kInkKey, GString("shared"));
    EXPECT_EQ(Value(), "");
    EXPECT_TRUE(GPrefs::HasKey(kColorsSection, kInkKey));
}

TEST_F(PrefsManager, OnlyTheExactWordTrueSharesASection)
{
    At(GPrefs::kUserLevel).SetValue(kColorsSection, kInkKey, GString("user"));
    At(GPrefs::kSharedLevel).SetValue(kColorsSection, kInkKey, GString("shared"));
    struct Case {
        const char* flag;
        const char* expected;
    };
    for (const Case& c :
         {Case{"true", "shared"}, Case{"TRUE", "user"}, Case{"yes", "user"}, Case{"false", "user"}}) {
        SCOPED_TRACE(c.flag);
        At(GPrefs::kUserLevel).SetValue(kSharing, kColorsSection, GString(c.flag));
        EXPECT_EQ(Value(), c.expected);
        EXPECT_EQ(PrefText(GPrefs::GetLocalValue(kColorsSection, kInkKey)), "user");
    }
}

TEST_F(PrefsManager, UserSettersOfASharedSectionGoToTheSharedStore)
{
    At(GPrefs::kUserLevel).SetValue(kSharing, kColorsSection, GString("true"));
    // A user-level set in a shared section goes to the shared store, not the user store, while a
    // machine-level set stays in the machine store.
    GPrefs::SetValue(GPrefs::kUserLevel, kColorsSection, kInkKey, GString("u"));
    EXPECT_EQ(PrefText(At(GPrefs::kSharedLevel).GetValue(kColorsSection, kInkKey)), "u");
    EXPECT_FALSE(At(GPrefs::kUserLevel).HasKey(kColorsSection, kInkKey));
    GPrefs::SetValue(GPrefs::kMachineLevel, kColorsSection, kInkKey, GString("m"));
    EXPECT_EQ(PrefText(At(GPrefs::kMachineLevel).GetValue(kColorsSection, kInkKey)), "m");
    // The shared value still wins the lookup over the machine value.
    EXPECT_EQ(Value(), "u");
}

TEST_F(PrefsManager, SharingCopiesExistingKeysWithoutOverwriting)
{
    At(GPrefs::kUserLevel).SetValue(kColorsSection, kInkKey, GString("user"));
    At(GPrefs::kMachineLevel).SetValue(kColorsSection, kInkKey, GString("machine"));
    At(GPrefs::kMachineLevel).SetValue(kColorsSection, GBuffer("Paper"), GString("machine paper"));
    At(GPrefs::kSharedLevel).SetValue(kColorsSection, GBuffer("Kept"), GString("shared"));
    At(GPrefs::kMachineLevel).SetValue(kColorsSection, GBuffer("Kept"), GString("machine kept"));
    // Sharing copies the section's resolved values into the shared store, Ink from the user level
    // and Paper from the machine level, but Kept keeps the value the shared store already had.
    GPrefs::SetShared(GPrefs::kUserLevel, kColorsSection, true);
    GPrefModule& shared = At(GPrefs::kSharedLevel);
    EXPECT_EQ(PrefText(shared.GetValue(kColorsSection, kInkKey)), "user");
    EXPECT_EQ(PrefText(shared.GetValue(kColorsSection, GBuffer("Paper"))), "machine paper");
    EXPECT_EQ(PrefText(shared.GetValue(kColorsSection, GBuffer("Kept"))), "shared");
    EXPECT_TRUE(GPrefs::IsShared(kColorsSection));
    // PrefSharing itself is not a shared section.
    EXPECT_FALSE(GPrefs::IsShared(kSharing));
}

TEST_F(PrefsManager, TypedValuesRoundTrip)
{
    const int32 user = GPrefs::kUserLevel;
    GPrefs::SetInt(user, kColorsSection, GBuffer("int"), -42);
    GPrefs::SetBool(user, kColorsSection, GBuffer("bool"), true);
    GPrefs::SetReal(user, kColorsSection, GBuffer("real"), 2.5);
    GPrefs::SetCString(user, kColorsSection, GBuffer("text"), "plain");
    EXPECT_EQ(GPrefs::GetInt(kColorsSection, GBuffer("int")), -42);
    EXPECT_TRUE(GPrefs::GetBool(kColorsSection, GBuffer("bool")));
    // A bool is stored as the text "true".
    EXPECT_EQ(PrefText(GPrefs::GetValue(kColorsSection, GBuffer("bool"))), "true");
    EXPECT_DOUBLE_EQ(GPrefs::GetReal(kColorsSection, GBuffer("real")), 2.5);
    GString text;
    GPrefs::GetString(kColorsSection, GBuffer("text"), text);
    EXPECT_EQ(PrefText(text), "plain");
}

TEST_F(PrefsManager, DatesAndPathsRoundTrip)
{
    GDateTime date(14, 12, 2026, 8, 30, 15, true);
    GPrefs::SetDate(GPrefs::kUserLevel, kColorsSection, GBuffer("date"), date);
    GDateTime read;
    EXPECT_TRUE(GPrefs::GetDate(kColorsSection, GBuffer("date"), read));
    GBuffer written;
    GBuffer readBack;
    date.GetPDFDate(written);
    read.GetPDFDate(readBack);
    // The dates are compared through their PDF date text rather than as objects.
    EXPECT_EQ(readBack, written);
    // A missing key makes GetDate return false.
    EXPECT_FALSE(GPrefs::GetDate(kColorsSection, GBuffer("missing"), read));

    GPrefs::SetPath(GPrefs::kUserLevel, kColorsSection, GBuffer("path"),
                    GPathName("/home/user/Documents/a.txt"));
    GPathName path;
    GPrefs::GetPath(kColorsSection, GBuffer("path"), path);
    EXPECT_EQ(PrefText(path.GetText()), "/home/user/Documents/a.txt");
}

TEST_F(PrefsManager, ScrambledValuesAreNotStoredInClear)
{
    GPrefs::SetScrambled(GPrefs::kUserLevel, kColorsSection, GBuffer("secret"), GString("hidden text"));
    GPrefs::SetScrambledInt(GPrefs::kUserLevel, kColorsSection, GBuffer("number"), 1234);
    // The stored text does not hold the plain value; only GetScrambled and GetScrambledInt give it
    // back.
    EXPECT_EQ(PrefText(GPrefs::GetValue(kColorsSection, GBuffer("secret"))).find("hidden"),
              std::string::npos);
    EXPECT_EQ(PrefText(GPrefs::GetScrambled(kColorsSection, GBuffer("secret"))), "hidden text");
    EXPECT_EQ(GPrefs::GetScrambledInt(kColorsSection, GBuffer("number")), 1234);
}

TEST_F(PrefsManager, SetDefaultDoesNotReplaceAValue)
{
    // SetDefault writes only when the key has no value, so the second call leaves "first".
    GPrefs::SetDefault(GPrefs::kDefaultsLevel, kColorsSection, kInkKey, GString("first"));
    GPrefs::SetDefault(GPrefs::kDefaultsLevel, kColorsSection, kInkKey, GString("second"));
    EXPECT_EQ(Value(), "first");
}

TEST_F(PrefsManager, TransactionsSpanEveryStore)
{
    GPrefs::BeginTransaction();
    GPrefs::SetValue(GPrefs::kUserLevel, kColorsSection, kInkKey, GString("u"));
    GPrefs::SetValue(GPrefs::kMachineLevel, kColorsSection, kInkKey, GString("m"));
    EXPECT_TRUE(GPrefs::IsDirty());
    // Ending without keeping undoes the changes in both stores and leaves the manager clean.
    GPrefs::EndTransaction(false);
    EXPECT_EQ(Value(), "");
    EXPECT_FALSE(GPrefs::IsDirty());
}

TEST_F(PrefsManager, AddingAtAnOccupiedLevelReplacesTheStore)
{
    auto* replacement = new GPrefMemoryModule;
    replacement->SetValue(kColorsSection, kInkKey, GString("new"));
    // Adding at the user level swaps in the new store; the count stays 4 and lookups see its
    // value.
    GPrefs::AddModule(GPrefs::kUserLevel, replacement, true);
    EXPECT_EQ(GPrefs::GetModuleCount(), 4);
    EXPECT_EQ(GPrefs::GetModule(GPrefs::kUserLevel), replacement);
    EXPECT_EQ(Value(), "new");
}

TEST_F(PrefsManager, ShutdownFlushesOnceAndEmptiesTheList)
{
    GPrefMemoryModule outside;
    // false is passed for this store, which lives on the stack.
    GPrefs::AddModule(GPrefs::kUserLevel, &outside, false);
    GPrefs::SetValue(GPrefs::kUserLevel, kColorsSection, kInkKey, GString("v"));
    GPrefs::Shutdown();
    // Shutdown flushed the store, clearing its dirty flag, and emptied the list; a second Shutdown
    // with no stores leaves the count at 0.
    EXPECT_FALSE(outside.IsDirty());
    EXPECT_EQ(GPrefs::GetModuleCount(), 0);
    GPrefs::Shutdown();
    EXPECT_EQ(GPrefs::GetModuleCount(), 0);
}

TEST(PrefsOpen, InstallsTheStandardStoresInTheUsersPreferencesFolder)
{
    PrefsManagerScope scope;
    GPrefs::InitEncoding();
    // This test expects these four flag bits together to install four stores.
    GPrefs::Open(GString("TestApp"), 4 | 8 | 2 | 1);
    EXPECT_EQ(GPrefs::GetModuleCount(), 4);
    GPrefs::SetValue(GPrefs::kUserLevel, kColorsSection, kInkKey, GString("user"));
    GPrefs::SetShared(GPrefs::kUserLevel, GBuffer("Team"), true);
    GPrefs::SetValue(GPrefs::kUserLevel, GBuffer("Team"), kInkKey, GString("shared"));
    GPrefs::Shutdown();
    // The store files are looked for in the folder GetSpecialFolder returns for this id.
    GPathName folder = GFileSystem::GetSpecialFolder(35);
    EXPECT_EQ(PrefText(folder.GetName()), "Velmora Prefs Folder");
    EXPECT_TRUE(GFileSystem::IsFile(GPathName(folder, GPathName("TestApp.uprefs"))));
    EXPECT_TRUE(GFileSystem::IsFile(GPathName(folder, GPathName("Velmora.uprefs"))));

    GPrefs::InitEncoding();
    // Reopening with two of the bits reads back both the user value and the shared section written
    // before Shutdown, so both were saved to files.
    GPrefs::Open(GString("TestApp"), 4 | 8);
    EXPECT_EQ(PrefText(GPrefs::GetValue(kColorsSection, kInkKey)), "user");
    EXPECT_EQ(PrefText(GPrefs::GetValue(GBuffer("Team"), kInkKey)), "shared");
    EXPECT_EQ(PrefText(GPrefs::GetValueAt(GPrefs::kSharedLevel, GBuffer("Team"), kInkKey)), "shared");
    GPrefs::Shutdown();
}

class PrefixResolver : public GPrefPathResolver {
public:
    // A test resolver whose effects show in the text: Collapse adds "~" in front, Expand adds "!"
    // at the end, only kind 1 is handled, and Release counts calls.
    void Collapse(GString& ioText) override { ioText = GString("~") + ioText; }
    void Expand(GString& ioText) override { ioText = ioText + GString("!"); }
    bool Handles(int inKind) override { return inKind == 1; }
    void Release() override { ++mReleased; }
    int mReleased = 0;
};

TEST(PrefsResolvers, ApplyToTheirKindAndAreReleasedAtShutdown)
{
    PrefsManagerScope scope;
    PrefixResolver resolver;
    // The record starts out pending, and AddPathResolver clears the flag.
    GPrefPathResolverRecord record{true, &resolver};
    GPrefs::AddPathResolver(record);
    EXPECT_FALSE(record.mPending);
    EXPECT_TRUE(GPrefs::AnyPathResolver(1));
    EXPECT_FALSE(GPrefs::AnyPathResolver(2));
    GString text("a");
    GPrefs::CollapsePath(1, text);
    GPrefs::ExpandPath(1, text);
    // Kind 2 has no resolver, so this ExpandPath leaves the text as it is, ending at "~a!".
    GPrefs::ExpandPath(2, text);
    EXPECT_EQ(PrefText(text), "~a!");
    // Shutdown releases the resolver once and removes it, so kind 1 has none afterwards.
    GPrefs::Shutdown();
    EXPECT_EQ(resolver.mReleased, 1);
    EXPECT_FALSE(GPrefs::AnyPathResolver(1));
}

}  // namespace
