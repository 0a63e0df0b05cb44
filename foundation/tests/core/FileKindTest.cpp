#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/GStringTables.h"

using namespace filesystemtest;

namespace {

class FileKindTest : public FileSystemTest {};

uint32 Code(const char* inFour)
{
    return GFileKind::CodeToNumber(GBuffer(inFour));
}

TEST_F(FileKindTest, BuiltInTableAndNames)
{
    EXPECT_EQ(GFileKind::GetRegisteredCount(), 44);
    EXPECT_EQ(GFileKind::FindByKind(9)->GetExtension(), GString("tmp"));
    EXPECT_EQ(GFileKind::FindByKind(11), nullptr);
    EXPECT_EQ(GFileKind::FindByKind(1)->GetName(), GString("PDF Files"));
    EXPECT_EQ(GFileKind::FindByKind(4)->GetCreator(), GBuffer("????"));
    EXPECT_EQ(GFileKind::FindByKind(4)->GetType(), GBuffer("TEXT"));
    EXPECT_EQ(GFileKind::FindByKind(25)->GetType(), GBuffer("????"));
    EXPECT_EQ(GFileKind::FindByName(GString("Adobe Swatch Exchange"))->GetKind(), 39);
    EXPECT_EQ(GFileKind::FindByKind(1)->GetCreatorCode(), 0x4341524Fu);  // "CARO"
    EXPECT_EQ(GFileKind::GetDefault(), GFileKind::FindByKind(1));
    for (int32 kind = 1; kind <= 45; ++kind) {
        GFileKind* found = GFileKind::FindByKind(kind);
        if (kind != 11) {
            EXPECT_FALSE(found == nullptr || found->GetName().IsEmpty()) << kind;
        }
    }
}

TEST_F(FileKindTest, LookupsByExtensionIgnoreCaseAndCreateUnknownKinds)
{
    for (const char* extension : {"pdf", "Pdf", "PDF"})
        EXPECT_EQ(GFileKind::GetByExtension(GString(extension))->GetKind(), 1) << extension;
    EXPECT_EQ(GFileKind::GetByExtension(GString("xml"))->GetKind(), 26);
    GFileKind* created = GFileKind::GetByExtension(GString("Zork"));
    EXPECT_EQ(created->GetKind(), 0);
    EXPECT_EQ(created->GetCreator(), GBuffer("????"));
    EXPECT_EQ(created->GetType(), GBuffer("????"));
    EXPECT_EQ(GFileKind::GetByExtension(GString("zORK")), created);
    EXPECT_EQ(GFileKind::GetRegisteredCount(), 45);
}

TEST_F(FileKindTest, LookupsByCodesPassExactThenWildcard)
{
    EXPECT_EQ(GFileKind::GetByCodes(Code("CARO"), Code("PDF "), GString())->GetKind(), 1);
    EXPECT_EQ(GFileKind::GetByCodes(Code("CARO"), Code("PDF "), GString("pdf"))->GetKind(), 1);
    GFileKind* upper = GFileKind::GetByCodes(Code("CARO"), Code("PDF "), GString("PDF"));
    EXPECT_EQ(upper->GetKind(), 0);
    EXPECT_EQ(GFileKind::GetByCodes(Code("XPR3"), Code("XML "), GString("xml"))->GetKind(), 27);
    EXPECT_EQ(GFileKind::GetByCodes(Code("ZZZZ"), Code("TEXT"), GString("txt"))->GetKind(), 14);
    EXPECT_EQ(GFileKind::GetByCodes(Code("ZZZZ"), Code("TEXT"), GString())->GetKind(), 4);
    GFileKind* fresh = GFileKind::GetByCodes(Code("ABCD"), Code("EFGH"), GString("abc"));
    EXPECT_EQ(fresh->GetKind(), 0);
    EXPECT_EQ(fresh->GetCreatorCode(), Code("ABCD"));
}

TEST_F(FileKindTest, FileKindOfItemsComesFromCodesOrExtension)
{
    WriteFile(Item("doc.pdf"), "");
    EXPECT_EQ(GFileSystem::GetFileKind(ItemPath("doc.pdf"))->GetKind(), 1);
    EXPECT_EQ(GFileSystem::GetFileKind(ItemPath("missing.csv"))->GetKind(), 36);
    if (!HasUserAttributes())
        GTEST_SKIP() << "no user extended attributes here";
    WriteFile(Item("style.xml"), "");
    GPathName path = ItemPath("style.xml");
    EXPECT_EQ(GFileSystem::GetFileKind(path)->GetKind(), 26);
    GFileSystem::SetFileKind(path, *GFileKind::FindByKind(28), false);
    EXPECT_EQ(GFileSystem::GetFileKind(path)->GetKind(), 27);  // the first kind with these codes
    EXPECT_FALSE(GFileSystem::IsBusy(path));
    PMacFileSystemImp::SetCreatorAndType(path, Code("LMAN"), Code("TEXT"));
    EXPECT_EQ(GFileSystem::GetFileKind(path)->GetKind(), 26);
    PMacFileSystemImp::SetCreatorAndType(path, Code("MACS"), Code("brok"));
    EXPECT_TRUE(GFileSystem::IsBusy(path));
    PMacFileSystemImp::SetCreatorAndType(path, Code("MACS"), Code("TEXT"));
    EXPECT_FALSE(PMacFileSystemImp::HasBusyCodes(path));
    PMacFileSystemImp::SetCreatorAndType(path, Code("ABCD"), Code("bzy7"));
    EXPECT_TRUE(GFileSystem::IsBusy(path));
}

TEST_F(FileKindTest, SetFileKindWithExtensionRenames)
{
    WriteFile(Item("page.txt"), "");
    GPathName path = ItemPath("page.txt");
    GFileSystem::SetFileKind(path, *GFileKind::FindByKind(1), true);
    EXPECT_EQ(Text(path), Item("page.pdf"));
    EXPECT_TRUE(Exists(Item("page.pdf")));
}

}  // namespace
