/*
 * Tests the behaviour every GPrefModule store shares, using the in-memory GPrefMemoryModule:
 * lookups of missing values, the dirty flag, Save and Reload through the stored table, section and
 * key listings, nested transactions, merging, and encoding reference counts. Values are read back
 * as ASCII text through PrefText, and the table-driven tests use SCOPED_TRACE so a failure names
 * its case.
 */
#include "foundation/core/GASCIIEncoding.h"
#include "foundation/services/GPrefMemoryModule.h"
#include "foundation/tests/services/PrefTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Section and key used by most tests; ValueOf reads from this section.
const GBuffer kModuleSection("Section");
const GBuffer kModuleKey("Key");

// Reads a value in kModuleSection as text; the default key "Key" is the same as kModuleKey.
std::string ValueOf(GPrefModule& inModule, const char* inKey = "Key")
{
    return PrefText(inModule.GetValue(kModuleSection, GBuffer(inKey)));
}

TEST(PrefModule, MissingValuesAreTheSharedEmptyText)
{
    GPrefMemoryModule module;
    // A missing value is returned as a reference to GString::Empty itself, so comparing addresses
    // proves no new empty string is made for the lookup.
    EXPECT_EQ(&module.GetValue(kModuleSection, kModuleKey), &GString::Empty);
    EXPECT_FALSE(module.HasKey(kModuleSection, kModuleKey));
    EXPECT_FALSE(module.IsDirty());
}

TEST(PrefModule, EveryChangeMarksDirtyEvenWithoutEffect)
{
    GPrefMemoryModule module;
    module.SetValue(kModuleSection, kModuleKey, GString("v"));
    // Saving first gives a clean start; each case below clears the flag again with
    // SetDirty(false).
    module.Save();
    struct Change {
        const char* name;
        void (*apply)(GPrefModule&);
    };
    // Each change leaves the content as it was, either setting the same value or removing
    // something that does not exist, yet each must still mark the store dirty.
    const Change changes[] = {
        {"same value", [](GPrefModule& m) { m.SetValue(kModuleSection, kModuleKey, GString("v")); }},
        {"remove missing key", [](GPrefModule& m) { m.RemoveKey(kModuleSection, GBuffer("none")); }},
        {"remove missing section", [](GPrefModule& m) { m.RemoveSection(GBuffer("none")); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        module.SetDirty(false);
        change.apply(module);
        EXPECT_TRUE(module.IsDirty());
    }
}

TEST(PrefModule, SaveAndLoadCopyThroughTheStoredTable)
{
    GPrefMemoryModule module;
    module.SetValue(kModuleSection, kModuleKey, GString("saved"));
    module.Save();
    EXPECT_FALSE(module.IsDirty());
    module.SetValue(kModuleSection, kModuleKey, GString("unsaved"));
    // Reload replaces the live table with the copy taken at Save, dropping "unsaved" and clearing
    // the dirty flag.
    module.Reload();
    EXPECT_EQ(ValueOf(module), "saved");
    EXPECT_FALSE(module.IsDirty());
}

TEST(PrefModule, RemovingTheLastKeyKeepsAnEmptySection)
{
    GPrefMemoryModule module;
    module.SetValue(kModuleSection, kModuleKey, GString("v"));
    module.RemoveKey(kModuleSection, kModuleKey);
    GTable<GBuffer> names;
    // A name placed beforehand shows that GetSectionNames appends rather than clears; the emptied
    // section still shows up as the second entry.
    names.Append(GBuffer("already there"));
    module.GetSectionNames(names);
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_EQ(names[1], kModuleSection);
}

TEST(PrefModule, GetKeysAppendsAndGetSectionReplaces)
{
    GPrefMemoryModule module;
    module.SetValue(kModuleSection, GBuffer("a"), GString("1"));
    module.SetValue(kModuleSection, GBuffer("b"), GString("2"));
    GTable<GBuffer> keys;
    keys.Append(GBuffer("x"));
    module.GetKeys(kModuleSection, keys);
    // The existing "x" plus keys a and b gives 3; asking for a missing section adds nothing.
    EXPECT_EQ(keys.GetCount(), 3);
    module.GetKeys(GBuffer("missing"), keys);
    EXPECT_EQ(keys.GetCount(), 3);

    GPrefSection copy;
    // GetSection clears the destination first, so the stale entry goes, and a missing section
    // leaves the destination empty.
    copy.Insert(GBuffer("stale"), GString("s"));
    module.GetSection(kModuleSection, copy);
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.Lookup(GBuffer("stale")), nullptr);
    module.GetSection(GBuffer("missing"), copy);
    EXPECT_EQ(copy.GetCount(), 0);
}

TEST(PrefModule, NestedTransactionsKeepWhenAnyEndKeeps)
{
    struct Case {
        bool innerKeep;
        bool outerKeep;
        bool kept;
    };
    // A change survives if either the inner or the outer EndTransaction keeps it; only false at
    // both ends brings back the state from before the outer BeginTransaction.
    const Case cases[] = {
        {true, false, true}, {false, true, true}, {false, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.innerKeep << c.outerKeep);
        GPrefMemoryModule module;
        module.SetValue(kModuleSection, kModuleKey, GString("before"));
        module.Save();
        module.BeginTransaction();
        module.BeginTransaction();
        module.SetValue(kModuleSection, kModuleKey, GString("during"));
        module.SetValue(GBuffer("New"), kModuleKey, GString("x"));
        module.EndTransaction(c.innerKeep);
        // Ending the inner transaction never rolls back by itself; the value stays "during" until
        // the outer end decides.
        EXPECT_EQ(ValueOf(module), "during");
        module.EndTransaction(c.outerKeep);
        EXPECT_EQ(ValueOf(module), c.kept ? "during" : "before");
        // A rollback also removes the section created inside the transaction, and a kept change
        // leaves the store dirty.
        EXPECT_EQ(module.HasKey(GBuffer("New"), kModuleKey), c.kept);
        EXPECT_EQ(module.IsDirty(), c.kept);
        EXPECT_EQ(module.GetTransactionDepth(), 0);
    }
}

TEST(PrefModule, ValueKeptOnRollbackSurvivesAndLeavesTheStoreDirty)
{
    GPrefMemoryModule module;
    module.BeginTransaction();
    module.SetValue(kModuleSection, GBuffer("dropped"), GString("x"));
    // SetValueKeepOnRollback writes a value that the rollback below leaves in place, while the
    // plain SetValue before it is undone.
    module.SetValueKeepOnRollback(kModuleSection, kModuleKey, GString("kept"));
    module.EndTransaction(false);
    EXPECT_EQ(ValueOf(module), "kept");
    EXPECT_FALSE(module.HasKey(kModuleSection, GBuffer("dropped")));
    // The kept value counts as a change, so the store stays dirty after the rollback.
    EXPECT_TRUE(module.IsDirty());
}

TEST(PrefModule, MergeFromCopiesValuesAndKeepsOwnKeys)
{
    GPrefMemoryModule target;
    target.SetValue(kModuleSection, GBuffer("own"), GString("mine"));
    target.SetValue(kModuleSection, kModuleKey, GString("old"));
    target.Save();
    GPrefMemoryModule empty;
    // Merging an empty module changes nothing and leaves the saved target clean.
    target.MergeFrom(empty);
    EXPECT_FALSE(target.IsDirty());

    GPrefMemoryModule source;
    source.SetValue(kModuleSection, kModuleKey, GString("new"));
    source.SetValue(GBuffer("Other"), kModuleKey, GString("o"));
    // Source values overwrite matching keys and add new sections, while keys only the target has
    // stay as they were.
    target.MergeFrom(source);
    EXPECT_TRUE(target.IsDirty());
    EXPECT_EQ(ValueOf(target), "new");
    EXPECT_EQ(ValueOf(target, "own"), "mine");
    EXPECT_EQ(PrefText(target.GetValue(GBuffer("Other"), kModuleKey)), "o");
}

TEST(PrefModule, EncodingIsCountedAndChangingItIsNoChangeOfContent)
{
    auto* encoding = new GASCIIEncoding;
    // The test holds its own reference, so the count starts at 1 and the object outlives the
    // module.
    encoding->AddRef();
    {
        GPrefMemoryModule module;
        module.SetEncoding(encoding);
        EXPECT_EQ(encoding->GetRefCount(), 2);
        EXPECT_FALSE(module.IsDirty());
        // Setting the same encoding again leaves the count at 2, and neither call marks the store
        // dirty.
        module.SetEncoding(encoding);
        EXPECT_EQ(encoding->GetRefCount(), 2);
    }
    // Destroying the module releases its reference, bringing the count back to 1.
    EXPECT_EQ(encoding->GetRefCount(), 1);
    encoding->Release();
}

}  // namespace
