/*
 * Tests the file-sending helpers. FilePieceReader splits a file into pieces of at most one
 * mebibyte and stops at the size the file had when it was opened. ContentDisposition builds a
 * header whose quoted name cannot break out of its field. GetMimeType maps an extension to a type
 * only on an exact, case-sensitive match. Each reader test writes a file of known size into a
 * temporary folder, opens the reader, drains it with Pieces and compares the piece sizes.
 */
#include "httpserver/server/FileTransfer.h"
#include "httpserver/server/MimeTypes.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDir>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr qint64 kMebibyte = 1024 * 1024;

// Writes size bytes of a repeating pattern; only the length matters to these tests, not the
// content.
void WriteFile(const std::string& path, qint64 size)
{
    std::ofstream file(path, std::ios::binary);
    for (qint64 i = 0; i < size; ++i)
        file.put(static_cast<char>(i % 251));
}

// The sizes of the pieces read until the end, or until a read fails (shown as -1).
std::vector<qint64> Pieces(FilePieceReader& reader)
{
    std::vector<qint64> pieces;
    while (!reader.AtEnd()) {
        const qint64 size = reader.ReadNext();
        // A zero or negative read becomes -1 and ends the loop, so a failure shows up once, as the
        // last element; AtEnd is checked before every read, so an empty file gives no pieces.
        pieces.push_back(size > 0 ? size : -1);
        if (size <= 0)
            break;
    }
    return pieces;
}

struct PieceCase {
    const char* name;
    qint64 size;
    std::vector<qint64> pieces;
};

class FilePieces : public ::testing::TestWithParam<PieceCase> {
protected:
    travok::testing::TemporaryFolder folder;
};

TEST_P(FilePieces, AreOneMebibyteAtMost)
{
    const std::string path = folder.File("data.bin");
    WriteFile(path, GetParam().size);
    FilePieceReader reader(QString::fromStdString(path));
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ(reader.Size(), GetParam().size);
    EXPECT_EQ(Pieces(reader), GetParam().pieces);
}

// The cases sit on each side of the piece boundary: exactly one mebibyte is one full piece, one
// byte more adds a one-byte piece, and 2 MiB + 5 gives 1048576, 1048576, 5; each case's name
// becomes its test's suffix.
INSTANTIATE_TEST_SUITE_P(Sizes, FilePieces,
                         ::testing::Values(PieceCase{"Empty", 0, {}}, PieceCase{"OneByte", 1, {1}},
                                           PieceCase{"ExactlyOneMebibyte", kMebibyte, {kMebibyte}},
                                           PieceCase{"OneMebibyteAndOneByte", kMebibyte + 1, {kMebibyte, 1}},
                                           PieceCase{
                                               "TwoAndABit", 2 * kMebibyte + 5, {kMebibyte, kMebibyte, 5}}),
                         [](const auto& info) { return std::string(info.param.name); });

class FilePieceReaderTest : public ::testing::Test {
protected:
    travok::testing::TemporaryFolder folder;
};

TEST_F(FilePieceReaderTest, FileThatGrowsIsReadToItsOpeningSize)
{
    const std::string path = folder.File("growing.log");
    WriteFile(path, kMebibyte + 10);
    FilePieceReader reader(QString::fromStdString(path));
    ASSERT_TRUE(reader.Open());
    // Appending 3 MiB after Open must not lengthen the read: the reader keeps the size it saw on
    // opening, so 1 MiB + 10 still gives one full piece and a ten-byte one.
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(3 * kMebibyte, 'x');
    EXPECT_EQ(Pieces(reader), (std::vector<qint64>{kMebibyte, 10}));
}

TEST_F(FilePieceReaderTest, FileThatShrinksFailsBeforeItsEnd)
{
    const std::string path = folder.File("shrinking.log");
    WriteFile(path, 2 * kMebibyte);
    FilePieceReader reader(QString::fromStdString(path));
    ASSERT_TRUE(reader.Open());
    // After the cut, the first read returns only the 524288 bytes that are left and the next read
    // fails; the reader expected 2 MiB, so it still does not report its end.
    ASSERT_TRUE(QFile::resize(QString::fromStdString(path), kMebibyte / 2));
    EXPECT_EQ(Pieces(reader), (std::vector<qint64>{kMebibyte / 2, -1}));
    EXPECT_FALSE(reader.AtEnd());
}

TEST_F(FilePieceReaderTest, MissingFilesAndFoldersDoNotOpen)
{
    EXPECT_FALSE(FilePieceReader(QString::fromStdString(folder.File("missing.txt"))).Open());
    EXPECT_FALSE(FilePieceReader(QString::fromStdString(folder.Path())).Open());
}

TEST(ContentDispositionTest, NameNeverEscapesItsField)
{
    struct Case {
        QString name;
        std::string expected;
    };
    // In the quoted filename, quotes, backslashes, percent signs, CR, LF and each non-ASCII
    // character become one underscore, while spaces, parentheses and semicolons stay. The
    // filename* part percent-encodes the UTF-8 bytes instead, so "say "hi".txt" is quoted as say
    // _hi_.txt and encoded as say%20%22hi%22.txt.
    const Case cases[] = {
        {"report.pdf", "inline; filename=\"report.pdf\"; filename*=UTF-8''report.pdf"},
        {"my file (2).txt", "inline; filename=\"my file (2).txt\"; filename*=UTF-8''my%20file%20%282%29.txt"},
        {"say \"hi\".txt", "inline; filename=\"say _hi_.txt\"; filename*=UTF-8''say%20%22hi%22.txt"},
        {"a\r\nX-Injected: 1.txt",
         "inline; filename=\"a__X-Injected: 1.txt\"; filename*=UTF-8''a%0D%0AX-Injected%3A%201.txt"},
        {"back\\slash;100%.txt",
         "inline; filename=\"back_slash;100_.txt\"; filename*=UTF-8''back%5Cslash%3B100%25.txt"},
        {QString::fromUtf8("Grüße 😀.txt"),
         "inline; filename=\"Gr__e _.txt\"; filename*=UTF-8''Gr%C3%BC%C3%9Fe%20%F0%9F%98%80.txt"},
        {"!#$&+-.^_`|~", "inline; filename=\"!#$&+-.^_`|~\"; filename*=UTF-8''!#$&+-.^_`|~"},
        {"", "inline; filename=\"\"; filename*=UTF-8''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentDisposition(c.name), c.expected) << c.name.toStdString();
}

TEST(MimeTypeTest, LooksUpTheExactExtension)
{
    struct Case {
        const char* suffix;
        const char* expected;
    };
    // Upper or mixed case, other spellings such as jpg or htm, and compound suffixes all fall back
    // to the given default, so callers must pass the extension exactly as the table spells it.
    const Case cases[] = {
        {"pdf", "application/pdf"},
        {"PDF", "default/type"},
        {"Pdf", "default/type"},
        {"jpeg", "image/jpeg"},
        {"jpg", "default/type"},
        {"htm", "default/type"},
        {"tiff", "default/type"},
        {"tif", "image/tiff"},
        {"tar.gz", "default/type"},
        {"gz", "default/type"},
        {"", "default/type"},
        {"xml", "text/xml"},
        {"js", "application/javascript"},
        {"aac", "audio/mp4"},
        {"otf", "font/opentype"},
        {"bin", "application/octet-stream"},
        {"7z", "application/x-7z-compressed"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"htc", "text/x-component"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMimeType(c.suffix, "default/type").toStdString(), c.expected) << c.suffix;
}

}  // namespace
