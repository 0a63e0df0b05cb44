/*
 * Tests GFileKind, the registry that pairs a kind number with a name, an extension and
 * four-character creator and type codes. It covers the built-in table, the English names from the
 * string tables, and lookups by extension or by codes that register a new kind 0 when nothing
 * matches. It also covers GFileSystem reading and setting a file's kind, either through its
 * extension or through creator and type codes kept in user extended attributes.
 */
#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/GStringTables.h"

using filesystemtest::Exists;
using filesystemtest::FileSystemTest;
using filesystemtest::SystemText;
using filesystemtest::WriteFile;

namespace {

class FileKindTest : public FileSystemTest {};

// Turns a four-character text into the number form that GetCreatorCode returns and GetByCodes
// takes.
uint32 CodeNumber(const char* inFour)
{
    return GFileKind::CodeToNumber(GBuffer(inFour));
}

TEST_F(FileKindTest, BuiltInTableAndNames)
{
    // There are 44 built-in kinds although their numbers run to 45, because 11 is unused, as the
    // loop below checks.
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
    // Every number from 1 to 45 except 11 must find a kind with a name.
    for (int32 kind = 1; kind <= 45; ++kind) {
        GFileKind* found = GFileKind::FindByKind(kind);
        if (kind != 11) {
            EXPECT_FALSE(found == nullptr || found->GetName().IsEmpty()) << kind;
        }
    }
}

// The generic built-in kinds with their English names, codes and extensions.
TEST_F(FileKindTest, GenericKindsAsRegistered)
{
    const struct {
        int32 kind;
        const char* name;
        const char* extension;
        const char* creator;
        const char* type;
    } cases[] = {
        {1, "PDF Files", "pdf", "CARO", "PDF "},
        {6, "ICC Profile", "icc", "sync", "prof"},
        {7, "ICC Profile", "icm", "sync", "prof"},
        {8, "ICC Profile", "pf", "KCMM", "prof"},
        {9, "Temporary File", "tmp", "????", "TEXT"},
        {12, "Adobe PDF Settings", "joboptions", "DSTL", "JOpt"},
        {14, "Text Document", "txt", "????", "TEXT"},
        {15, "PostScript Document", "ps", "LMAN", "TEXT"},
        {16, "QuarkXPress PDF Export Options", "qpo", "LMAN", "XQPO"},
        {17, "QuarkXPress Print Styles", "qpj", "XPR3", "XQPJ"},
        {18, "InDesign PDF Styles", "pdfs", "LMAN", "TEXT"},
        {19, "InDesign Printer Styles", "prst", "LMAN", "TEXT"},
        {21, "PostScript Printer Definition", "ppd", "ALD5", "TEXT"},
        {10, "Executable Files", "exe", "????", "APPL"},
        {23, "Adobe Print Settings", "printsettings", "????", "????"},
        {26, "XML File", "xml", "????", "????"},
        {27, "QuarkXPress PDF Output Style", "xml", "XPR3", "XML "},
        {28, "QuarkXPress PS Output Style", "xml", "XPR3", "XML "},
        {36, "Comma Separated Values", "csv", "????", "TEXT"},
        {37, "Adobe Color Table", "act", "8BIM", "8BCT"},
        {38, "Adobe Photoshop Swatch", "aco", "8BIM", "8BCO"},
        {39, "Adobe Swatch Exchange", "ase", "ART5", "ASE "},
    };
    // ASSERT ends the test at a missing kind, because the lines after it dereference the pointer.
    for (const auto& c : cases) {
        const GFileKind* kind = GFileKind::FindByKind(c.kind);
        ASSERT_NE(kind, nullptr) << c.kind;
        EXPECT_EQ(kind->GetName(), GString(c.name)) << c.kind;
        EXPECT_EQ(kind->GetExtension(), GString(c.extension)) << c.kind;
        EXPECT_EQ(kind->GetCreator(), GBuffer(c.creator)) << c.kind;
        EXPECT_EQ(kind->GetType(), GBuffer(c.type)) << c.kind;
    }
}

// The English texts of the generic names, the unused ones included.
TEST_F(FileKindTest, GenericNamesInEnglish)
{
    const struct {
        int32 id;
        const char* text;
    } cases[] = {
        {7000, "PDF Files"},
        {7005, "ICC Profile"},
        {7006, "Temporary File"},
        {7007, "Text Document"},
        {7008, "PostScript Document"},
        {7009, "QuarkXPress PDF Export Options"},
        {7010, "Adobe PDF Settings"},
        {7011, "QuarkXPress Print Styles"},
        {7012, "InDesign PDF Styles"},
        {7013, "InDesign Printer Styles"},
        {7015, "PostScript Printer Definition"},
        {7016, "Executable Files"},
        {7019, "Adobe Print Settings"},
        {7023, "XML File"},
        {7024, "QuarkXPress PDF Output Style"},
        {7025, "QuarkXPress PS Output Style"},
        {7200, "Undefined"},
        {7201, "Not Implemented"},
        {7202, "Empty"},
        {7203, "Portable Document Format (PDF)"},
        {7204, "PostScript"},
        {7205, "Extended PostScript"},
        {7206, "JPG"},
        {7207, "GIF"},
        {7208, "TIFF"},
        {7209, "Bitmap"},
        {7210, "CMap"},
        {7211, "MMType1"},
        {7212, "WinType1"},
        {7213, "PS Type1"},
        {7214, "OpenType CFF"},
        {7215, "TrueType"},
        {7216, "OpenType CFF TrueType"},
        {7217, "TrueType Collection"},
        {7218, "Type1 Mac SFNT"},
        {7219, "TrueType Mac"},
        {7220, "Not Implemented (previously: Mac Resource Fork)"},
        {7221, "ICC Profile"},
        {7222, "FontMetrics"},
        {7223, "XML"},
        {7231, "Comma Separated Values"},
        {7232, "Adobe Color Table"},
        {7233, "Adobe Photoshop Swatch"},
        {7234, "Adobe Swatch Exchange"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetLanguageString(GString("enUS"), c.id), GString(c.text)) << c.id;
    // IDs with no English entry give an empty string instead of failing.
    for (int32 unused : {7021, 7224, 7225, 7226, 7227})
        EXPECT_TRUE(GetLanguageString(GString("enUS"), unused).IsEmpty()) << unused;
}

TEST_F(FileKindTest, LookupsByExtensionIgnoreCaseAndCreateUnknownKinds)
{
    // Extension matching ignores case, so all three spellings give kind 1.
    for (const char* extension : {"pdf", "Pdf", "PDF"})
        EXPECT_EQ(GFileKind::GetByExtension(GString(extension))->GetKind(), 1) << extension;
    // xml belongs to kinds 26, 27 and 28, and the extension alone gives 26.
    EXPECT_EQ(GFileKind::GetByExtension(GString("xml"))->GetKind(), 26);
    // An unknown extension registers a new kind numbered 0 with wildcard codes; asking again in
    // other case returns the same object, and the registry grows from 44 to 45 by that one entry.
    GFileKind* created = GFileKind::GetByExtension(GString("Zork"));
    EXPECT_EQ(created->GetKind(), 0);
    EXPECT_EQ(created->GetCreator(), GBuffer("????"));
    EXPECT_EQ(created->GetType(), GBuffer("????"));
    EXPECT_EQ(GFileKind::GetByExtension(GString("zORK")), created);
    EXPECT_EQ(GFileKind::GetRegisteredCount(), 45);
}

TEST_F(FileKindTest, LookupsByCodesPassExactThenWildcard)
{
    // With no extension, the exact codes alone find kind 1.
    EXPECT_EQ(GFileKind::GetByCodes(CodeNumber("CARO"), CodeNumber("PDF "), GString())->GetKind(), 1);
    EXPECT_EQ(GFileKind::GetByCodes(CodeNumber("CARO"), CodeNumber("PDF "), GString("pdf"))->GetKind(), 1);
    // Unlike GetByExtension, the extension must match exactly here, so "PDF" misses kind 1 and a
    // new kind 0 is made.
    GFileKind* upper = GFileKind::GetByCodes(CodeNumber("CARO"), CodeNumber("PDF "), GString("PDF"));
    EXPECT_EQ(upper->GetKind(), 0);
    // 27 and 28 share codes and extension, and the lookup gives 27.
    EXPECT_EQ(GFileKind::GetByCodes(CodeNumber("XPR3"), CodeNumber("XML "), GString("xml"))->GetKind(), 27);
    // ZZZZ matches no creator, so kinds with the wildcard creator and type TEXT are used: the txt
    // extension picks 14, and no extension picks 4.
    EXPECT_EQ(GFileKind::GetByCodes(CodeNumber("ZZZZ"), CodeNumber("TEXT"), GString("txt"))->GetKind(), 14);
    EXPECT_EQ(GFileKind::GetByCodes(CodeNumber("ZZZZ"), CodeNumber("TEXT"), GString())->GetKind(), 4);
    // Nothing matches, so a new kind 0 is made that keeps the creator it was asked for.
    GFileKind* fresh = GFileKind::GetByCodes(CodeNumber("ABCD"), CodeNumber("EFGH"), GString("abc"));
    EXPECT_EQ(fresh->GetKind(), 0);
    EXPECT_EQ(fresh->GetCreatorCode(), CodeNumber("ABCD"));
}

TEST_F(FileKindTest, FileKindOfItemsComesFromCodesOrExtension)
{
    // Without stored codes the kind comes from the extension, for an empty file and for a missing
    // one alike.
    WriteFile(Item("doc.pdf"), "");
    EXPECT_EQ(GFileSystem::GetFileKind(ItemPath("doc.pdf"))->GetKind(), 1);
    EXPECT_EQ(GFileSystem::GetFileKind(ItemPath("missing.csv"))->GetKind(), 36);
    // The checks after this one store creator and type in user extended attributes, so they are
    // skipped where the file system cannot hold them.
    if (!HasUserAttributes())
        GTEST_SKIP() << "no user extended attributes here";
    WriteFile(Item("style.xml"), "");
    GPathName path = ItemPath("style.xml");
    EXPECT_EQ(GFileSystem::GetFileKind(path)->GetKind(), 26);
    // With false the name keeps its extension; only the codes of kind 28 are written.
    GFileSystem::SetFileKind(path, *GFileKind::FindByKind(28), false);
    EXPECT_EQ(GFileSystem::GetFileKind(path)->GetKind(), 27);  // the first kind with these codes
    EXPECT_FALSE(GFileSystem::IsBusy(path));
    // Codes that match no kind together with the xml extension fall back to the extension's kind
    // 26.
    PMacFileSystemImp::SetCreatorAndType(path, CodeNumber("LMAN"), CodeNumber("TEXT"));
    EXPECT_EQ(GFileSystem::GetFileKind(path)->GetKind(), 26);
    // These codes make IsBusy true, as the codes ABCD and bzy7 do below, while MACS with TEXT does
    // not.
    PMacFileSystemImp::SetCreatorAndType(path, CodeNumber("MACS"), CodeNumber("brok"));
    EXPECT_TRUE(GFileSystem::IsBusy(path));
    PMacFileSystemImp::SetCreatorAndType(path, CodeNumber("MACS"), CodeNumber("TEXT"));
    EXPECT_FALSE(PMacFileSystemImp::HasBusyCodes(path));
    PMacFileSystemImp::SetCreatorAndType(path, CodeNumber("ABCD"), CodeNumber("bzy7"));
    EXPECT_TRUE(GFileSystem::IsBusy(path));
}

TEST_F(FileKindTest, SetFileKindWithExtensionRenames)
{
    WriteFile(Item("page.txt"), "");
    GPathName path = ItemPath("page.txt");
    // true also renames the file to the kind's extension and updates the path object to the new
    // name.
    GFileSystem::SetFileKind(path, *GFileKind::FindByKind(1), true);
    EXPECT_EQ(SystemText(path), Item("page.pdf"));
    EXPECT_TRUE(Exists(Item("page.pdf")));
    // Only the extension changes, whatever dots come before it.
    WriteFile(Item("page.v2.txt"), "");
    path = ItemPath("page.v2.txt");
    GFileSystem::SetFileKind(path, *GFileKind::FindByKind(1), true);
    EXPECT_EQ(SystemText(path), Item("page.v2.pdf"));
    EXPECT_TRUE(Exists(Item("page.v2.pdf")));
}

}  // namespace
