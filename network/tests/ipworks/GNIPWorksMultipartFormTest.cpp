// The multipart form parser over the kit's MIME decoder, with real message files.
#include "network/ipworks/GNIPWorksFactory.h"
#include "network/ipworks/GNIPWorksMultipartFormImp.h"
#include "network/tests/NetworkTestText.h"
#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"

#include "foundation/core/GUTF8Encoding.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using travok::testing::RunInChild;
using travok::testing::TemporaryFolder;

namespace {

// The boundary that every generated body uses and that the Content-Type header names.
const std::string kBoundary = "----FormBoundary7MA4YWxkTrZu0gW";

std::string ReadFile(const std::string& inPath)
{
    // Binary mode keeps CR LF pairs and zero bytes as they are, so decoded files compare byte for
    // byte.
    std::ifstream in(inPath, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& inPath, const std::string& inContent)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // any parse opens the file.
    std::ofstream(inPath, std::ios::binary) << inContent;
}

// One part of a message: its Content-Disposition parameters as written, then its content.
std::string Part(const std::string& inDisposition, const std::string& inContent,
                 const std::string& inExtra = "")
{
    // Gives "--B\r\nContent-Disposition: form-data; D\r\n" plus the extra header lines, each of
    // which must end in CR LF, then a blank line, the content and the CR LF that begins the next
    // delimiter.
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; " + inDisposition + "\r\n" + inExtra
           + "\r\n" + inContent + "\r\n";
}

std::string Closing()
{
    // The closing delimiter is the boundary with "--" after it.
    return "--" + kBoundary + "--\r\n";
}

std::string ContentType()
{
    return "multipart/form-data; boundary=" + kBoundary;
}

struct ExpectedPart {
    std::string name;
    std::string value;     // a plain field's content
    std::string fileName;  // a file field's file name
    std::string file;      // a file field's decoded content
};

// fields are the names declared to the parser, fileFields the ones marked as file fields, and
// patterns says whether the names are regular expressions. parts lists the expected parts in
// order.
struct ParseCase {
    std::string label;
    std::string body;
    std::vector<std::string> fields;
    std::vector<std::string> fileFields;
    bool patterns;
    bool parses;
    std::string details;  // expected error details when the parse fails
    std::vector<ExpectedPart> parts;
};

std::vector<ParseCase> ParseCases()
{
    // A 1024-byte plain field still parses, while one byte more fails with "The field is too
    // large".
    const std::string big(1024, 'x');
    // A declared pattern must match the whole name, and a file field with no filename yields
    // neither a value nor a file. Content holding a zero byte, a CR LF or the start of the
    // boundary stays content, and text before the first delimiter or after the closing one is
    // skipped.
    return {
        {"NoParts", Closing(), {"comment"}, {}, false, true, "", {}},
        {"PlainField",
         Part("name=\"comment\"", "hello world") + Closing(),
         {"comment"},
         {},
         false,
         true,
         "",
         {{"comment", "hello world", "", ""}}},
        {"UnquotedParameters",
         Part("name=comment", "text") + Part("name=upload; filename=a.txt", "data") + Closing(),
         {"comment", "upload"},
         {"upload"},
         false,
         true,
         "",
         {{"comment", "text", "", ""}, {"upload", "", "a.txt", "data"}}},
        {"QuotedParametersWithEscapes",
         Part("name=\"upload\"; filename=\"my \\\"file\\\"; v2.txt\"", "content",
              "Content-Type: text/plain\r\n")
             + Closing(),
         {"upload"},
         {"upload"},
         false,
         true,
         "",
         {{"upload", "", "my \"file\"; v2.txt", "content"}}},
        {"FileFieldWithoutFileName",
         Part("name=\"upload\"", "inline") + Closing(),
         {"upload"},
         {"upload"},
         false,
         true,
         "",
         {{"upload", "", "", ""}}},
        {"EmptyValueAndBinaryFile",
         Part("name=\"comment\"", "") + Part("name=\"file\"; filename=\"b.bin\"", std::string("a\0\r\nb", 5))
             + Closing(),
         {"comment", "file"},
         {"file"},
         false,
         true,
         "",
         {{"comment", "", "", ""}, {"file", "", "b.bin", std::string("a\0\r\nb", 5)}}},
        {"FieldOfExactlyTheLimit",
         Part("name=\"comment\"", big) + Closing(),
         {"comment", "file"},
         {"file"},
         false,
         true,
         "",
         {{"comment", big, "", ""}}},
        {"FieldOverTheLimit",
         Part("name=\"comment\"", big + "y") + Closing(),
         {"comment", "file"},
         {"file"},
         false,
         false,
         "The field is too large",
         {}},
        {"UndeclaredField",
         Part("name=\"comment\"", "a") + Part("name=\"other\"", "b") + Closing(),
         {"comment"},
         {},
         false,
         false,
         "Unsupported form field 'other'",
         {}},
        {"PatternMatchesWholeName",
         Part("name=\"file[3]\"; filename=\"c.txt\"", "three") + Closing(),
         {"file\\[[0-9]+\\]"},
         {"file\\[[0-9]+\\]"},
         true,
         true,
         "",
         {{"file[3]", "", "c.txt", "three"}}},
        {"PatternRejectsPartialName",
         Part("name=\"xfile[3]\"", "three") + Closing(),
         {"file\\[[0-9]+\\]"},
         {},
         true,
         false,
         "Unsupported form field 'xfile[3]'",
         {}},
        {"LiteralNamesAreNotPatterns",
         Part("name=\"file[3]\"", "three") + Closing(),
         {"file\\[[0-9]+\\]"},
         {},
         false,
         false,
         "Unsupported form field 'file[3]'",
         {}},
        {"MissingFinalBoundary",
         Part("name=\"comment\"", "cut off"),
         {"comment"},
         {},
         false,
         false,
         "[1305] The message ends before its closing boundary",
         {}},
        {"BodyEndsInsidePart",
         "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"comment\"\r\n\r\nab",
         {"comment"},
         {},
         false,
         false,
         "[1305] The message ends before its closing boundary",
         {}},
        {"PreambleAndEpilogue",
         "preamble text\r\n" + Part("name=\"comment\"", "v") + Closing() + "epilogue",
         {"comment"},
         {},
         false,
         true,
         "",
         {{"comment", "v", "", ""}}},
        {"ContentLooksLikeBoundary",
         Part("name=\"comment\"", "--" + kBoundary.substr(0, 10) + "\r\n--x") + Closing(),
         {"comment"},
         {},
         false,
         true,
         "",
         {{"comment", "--" + kBoundary.substr(0, 10) + "\r\n--x", "", ""}}},
    };
}

// Each case gets its own temporary folder for the body and the decoded files.
class MultipartFormParse : public ::testing::TestWithParam<ParseCase> {
protected:
    TemporaryFolder mFolder{"multipart"};
};

TEST_P(MultipartFormParse, GivesThePartsOrTheFirstFault)
{
    const ParseCase& c = GetParam();
    const std::string body = mFolder.File("body");
    WriteFile(body, c.body);

    GNIPWorksMultipartFormImp form;
    GTable<GString> names;
    for (const std::string& name : c.fields)
        names.Append(FromUtf8(name));
    // Names are declared first, with the pattern flag, and then the file fields among them are
    // marked.
    form.SetFields(names, c.patterns);
    for (const std::string& name : c.fileFields)
        form.SetFileField(FromUtf8(name), true);
    // Decoded files go under this folder, and the checks below expect each one in a subfolder of
    // it.
    form.SetTempFolder(GPathName(FromUtf8(mFolder.Path())));

    // The header text is passed on its own, and the body file holds only the multipart content.
    const bool parsed = form.ParseWithHeaderText(FromUtf8("Content-Type: " + ContentType() + "\r\n"),
                                                 GPathName(FromUtf8(body)));
    GString details;
    form.GetErrorDetails(details);
    // This is an ASSERT, so a wrong outcome stops the case and prints the details.
    ASSERT_EQ(parsed, c.parses) << Utf8(details);
    if (!c.parses) {
        EXPECT_EQ(Utf8(details), c.details);
        return;
    }
    EXPECT_EQ(Utf8(details), "");
    ASSERT_EQ(form.GetPartCount(), static_cast<int32>(c.parts.size()));
    for (int32 i = 0; i < form.GetPartCount(); ++i) {
        const ExpectedPart& expected = c.parts[static_cast<std::size_t>(i)];
        GString name, value, fileName;
        GPathName file;
        form.GetPartName(i, name);
        form.GetPartValue(i, value);
        form.GetPartFileName(i, fileName);
        form.GetPartFile(i, file);
        EXPECT_EQ(Utf8(name), expected.name);
        // A part's value reads only up to its first zero byte. For values with no zero byte, find
        // gives npos and substr keeps the whole string.
        EXPECT_EQ(Utf8(value), expected.value.substr(0, expected.value.find('\0')));
        EXPECT_EQ(Utf8(fileName), expected.fileName);
        // A part with no file name must leave its file path empty.
        if (expected.fileName.empty()) {
            EXPECT_TRUE(file.IsEmpty());
            continue;
        }
        const std::string path = Utf8(file.GetSystemPath());
        EXPECT_EQ(ReadFile(path), expected.file);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // Each decoded file is readable by its owner only (0600), inside a private folder (0700)
        // that sits directly in the temporary folder.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        ASSERT_EQ(stat(Utf8(file.GetParent().GetSystemPath()).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(Utf8(file.GetParent().GetParent().GetSystemPath()), mFolder.Path());
    }
}

// Each case is named by its label, so labels must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(Cases, MultipartFormParse, ::testing::ValuesIn(ParseCases()),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.label; });

class MultipartForm : public ::testing::Test {
protected:
    // Declares literal names only and marks one name as the file field. An empty name marks
    // nothing that the tests use.
    void Declare(GNIPWorksMultipartFormImp& ioForm, std::vector<std::string> inFields,
                 const std::string& inFileField)
    {
        GTable<GString> names;
        for (const std::string& name : inFields)
            names.Append(FromUtf8(name));
        ioForm.SetFields(names, false);
        ioForm.SetFileField(FromUtf8(inFileField), true);
        ioForm.SetTempFolder(GPathName(FromUtf8(mFolder.Path())));
    }

    TemporaryFolder mFolder{"multipart"};
};

// The kit reads the message in 64 KiB pieces: a delimiter at every offset around a piece's end
// is split between two reads.
TEST_F(MultipartForm, DelimiterSplitAcrossReads)
{
    const std::string head =
        "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f\"\r\n\r\n";
    // The delimiter line "\r\n--" + boundary + "\r\n" is 37 bytes for this 31-character boundary.
    // As shift runs from 0 to 37, that line starts exactly at the 64 KiB mark and moves back until
    // it ends exactly there.
    for (std::size_t shift = 0; shift <= kBoundary.size() + 6; ++shift) {
        // head + content always ends 64 KiB minus shift bytes into the file, which is where the
        // delimiter starts.
        const std::size_t contentSize = 64 * 1024 - head.size() - shift;
        std::string content(contentSize, 'a');
        // The parser must not treat this CR as the start of the delimiter, even when a read ends
        // right after it.
        content.back() = '\r';  // a lone CR just before the delimiter belongs to the content
        WriteFile(mFolder.File("body"), head + content + "\r\n" + Closing());
        GNIPWorksMultipartFormImp form;
        Declare(form, {"file"}, "file");
        ASSERT_TRUE(form.ParseWithHeaderText(FromUtf8("Content-Type: " + ContentType()),
                                             GPathName(FromUtf8(mFolder.File("body")))))
            << "shift " << shift;
        GPathName file;
        form.GetPartFile(0, file);
        // The file must equal the content exactly, trailing CR included and with no byte of the
        // delimiter.
        EXPECT_EQ(ReadFile(Utf8(file.GetSystemPath())), content) << "shift " << shift;
    }
}

TEST_F(MultipartForm, HeadersAsPairsAndFromTheMessageFile)
{
    const std::string body = Part("name=\"comment\"", "one") + Closing();
    WriteFile(mFolder.File("body"), body);
    // The message file carries its own headers and a blank line before the same body.
    WriteFile(mFolder.File("message"), "Content-Type: " + ContentType() + "\r\nX-Extra: 1\r\n\r\n" + body);
    GNIPWorksMultipartFormImp form;
    Declare(form, {"comment"}, "");

    GTable<GNMultipartHeader> headers;
    headers.Append(GNMultipartHeader{"Content-Type", FromUtf8(ContentType())});
    // Here the headers come as name and value pairs instead of as text.
    ASSERT_TRUE(form.ParseWithHeaders(headers, GPathName(FromUtf8(mFolder.File("body")))));
    GString value;
    form.GetPartValue(0, value);
    EXPECT_EQ(Utf8(value), "one");

    // ParseFile takes the headers from the message file itself: Content-Type comes first and
    // X-Extra second.
    ASSERT_TRUE(form.ParseFile(GPathName(FromUtf8(mFolder.File("message")))));
    ASSERT_EQ(form.GetHeaderCount(), 2);
    GString name;
    form.GetHeaderName(1, name);
    form.GetHeaderValue(1, value);
    EXPECT_EQ(Utf8(name), "X-Extra");
    EXPECT_EQ(Utf8(value), "1");
}

TEST_F(MultipartForm, KitRefusalsAndASecondParseStartsClean)
{
    GNIPWorksMultipartFormImp form;
    Declare(form, {"comment"}, "");
    WriteFile(mFolder.File("body"), Part("name=\"comment\"", "one") + Closing());

    // A Content-Type without a boundary is refused by the kit, and the details carry its code as
    // "[1303] ...".
    EXPECT_FALSE(form.ParseWithHeaderText(FromUtf8("Content-Type: text/plain"),
                                          GPathName(FromUtf8(mFolder.File("body")))));
    GString details;
    form.GetErrorDetails(details);
    EXPECT_EQ(Utf8(details), "[1303] No MIME-boundary found");

    // For a missing body file, only the start of the details is fixed, so rfind at offset 0 is
    // used as a prefix test.
    EXPECT_FALSE(form.ParseWithHeaderText(FromUtf8("Content-Type: " + ContentType()),
                                          GPathName(FromUtf8(mFolder.File("missing")))));
    form.GetErrorDetails(details);
    EXPECT_EQ(Utf8(details).rfind("[1302] Can't read Message file", 0), 0u) << Utf8(details);

    // The same form parses again after two failures, and the details left by those failures are
    // cleared.
    EXPECT_TRUE(form.ParseWithHeaderText(FromUtf8("Content-Type: " + ContentType()),
                                         GPathName(FromUtf8(mFolder.File("body")))));
    form.GetErrorDetails(details);
    EXPECT_EQ(Utf8(details), "");
}

// The proxy's own operations straight over the kit: header fields by index, the message file and
// the text of each part up to its first zero byte.
TEST_F(MultipartForm, ProxySetsHeadersAndMessageAndReadsPartTexts)
{
    namespace Property = IPWorks::MIMENumbers::Property;
    WriteFile(mFolder.File("body"),
              Part("name=\"a\"", "Grüße") + Part("name=\"b\"", std::string("x\0y", 3)) + Closing());
    GNIPWorksMultipartFormImp::MIMEProxy proxy;
    // The header count is set before any header. Indexes at or past the count, or below zero, are
    // refused with a nonzero result.
    ASSERT_EQ(proxy.KitSetInt(Property::kHeaderCount, 1), 0);
    EXPECT_EQ(proxy.SetHeaderName(0, FromUtf8("Content-Type")), 0);
    EXPECT_EQ(proxy.SetHeaderValue(0, FromUtf8(ContentType())), 0);
    EXPECT_NE(proxy.SetHeaderName(1, FromUtf8("X-Beyond-The-Count")), 0);
    EXPECT_NE(proxy.SetHeaderValue(-1, FromUtf8("x")), 0);
    EXPECT_EQ(Bytes(proxy.KitGetText(Property::kHeaderName, 0)), "Content-Type");
    EXPECT_EQ(Bytes(proxy.KitGetText(Property::kHeaderValue, 0)), ContentType());

    // The message property holds the body file's path rather than its content, and reading it back
    // gives that path.
    EXPECT_EQ(proxy.SetMessage(GBuffer(mFolder.File("body").c_str())), 0);
    EXPECT_EQ(Bytes(proxy.KitGetBytes(Property::kMessage)), mFolder.File("body"));
    ASSERT_EQ(proxy.KitDo(IPWorks::MIMENumbers::Method::kDecode), 0);
    ASSERT_EQ(proxy.KitGetInt(Property::kPartCount), 2);
    // Part text is read as UTF-8 up to the first zero byte, so "x\0y" reads "x", and index 2, past
    // the two parts, reads as empty.
    EXPECT_EQ(Utf8(proxy.GetPartText(0)), "Grüße");
    EXPECT_EQ(Utf8(proxy.GetPartText(1)), "x");
    EXPECT_EQ(Utf8(proxy.GetPartText(2)), "");
}

TEST_F(MultipartForm, FactoryMakesAWorkingParser)
{
    GNIPWorksFactory factory{GPathName()};
    // The factory returns a parser through the base type, and the caller owns it.
    std::unique_ptr<GNMultipartFormImp> form(factory.CreateMultipartForm());
    ASSERT_NE(form, nullptr);
    GTable<GString> names;
    names.Append("comment");
    // No temporary folder or file field is set here, which is enough for a single plain field.
    form->SetFields(names, false);
    WriteFile(mFolder.File("body"), Part("name=\"comment\"", "one") + Closing());
    EXPECT_TRUE(form->ParseWithHeaderText(FromUtf8("Content-Type: " + ContentType()),
                                          GPathName(FromUtf8(mFolder.File("body")))));
    EXPECT_EQ(form->GetPartCount(), 1);
}

TEST_F(MultipartForm, SetFileFieldMarksEveryFieldOfThatName)
{
    GNIPWorksMultipartFormImp form;
    // The name "doc" is declared twice, and one SetFileField call marks both entries.
    Declare(form, {"doc", "doc", "note"}, "doc");
    EXPECT_TRUE(form.IsFileField("doc"));
    EXPECT_FALSE(form.IsFileField("note"));
    EXPECT_FALSE(form.IsFileField("other"));
}

TEST_F(MultipartForm, DecodedFilesGoWithTheParser)
{
    WriteFile(mFolder.File("body"), Part("name=\"file\"; filename=\"a\"", "data") + Closing());
    // The path is kept outside the block so it can be checked after the parser is destroyed.
    std::string path;
    {
        GNIPWorksMultipartFormImp form;
        Declare(form, {"file"}, "file");
        ASSERT_TRUE(form.ParseWithHeaderText(FromUtf8("Content-Type: " + ContentType()),
                                             GPathName(FromUtf8(mFolder.File("body")))));
        GPathName file;
        form.GetPartFile(0, file);
        path = Utf8(file.GetSystemPath());
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
    }
    struct stat info {};
    // Destroying the parser removes both the decoded file and the folder made for it.
    EXPECT_NE(stat(path.c_str(), &info), 0);
    EXPECT_NE(stat(path.substr(0, path.rfind('/')).c_str(), &info), 0);
}

// Reads the kB figure from the /proc/self/status line that starts with inField, with stol skipping
// the spaces before it. Returns -1 when no line matches.
long MemoryKiB(const char* inField)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(inField, 0) == 0)
            return std::stol(line.substr(std::string(inField).size()));
    }
    return -1;
}

// A 100 MiB file part streams through: the process's peak memory grows by far less than that.
TEST_F(MultipartForm, LargeFilePartInConstantMemory)
{
    // The file part is 100 MiB, written in 1 MiB blocks, so it is far larger than the memory
    // growth allowed below.
    constexpr std::size_t kSize = 100u * 1024 * 1024;
    const std::string body = mFolder.File("body");
    {
        std::ofstream out(body, std::ios::binary);
        out << "--" << kBoundary
            << "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big\"\r\n\r\n";
        std::string block(1024 * 1024, '\0');
        // 7 shares no factor with 256, so each 256 bytes of the block hold every byte value once,
        // CR, LF and '-' among them.
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 7);
        for (std::size_t written = 0; written < kSize; written += block.size())
            out << block;
        out << "\r\n" << Closing();
    }
    const std::string folder = mFolder.Path();
    // The parse runs in a child process, so VmHWM reflects only this parse and not earlier tests.
    // The result code names the failed step: 2 for the parse, 3 for the file size and 4 for
    // memory.
    const int code = RunInChild([&] {
        const long before = MemoryKiB("VmRSS:");
        GNIPWorksMultipartFormImp form;
        Declare(form, {"file"}, "file");
        if (!form.ParseWithHeaderText(FromUtf8("Content-Type: " + ContentType()), GPathName(FromUtf8(body))))
            return 2;
        GPathName file;
        form.GetPartFile(0, file);
        struct stat info {};
        if (stat(Utf8(file.GetSystemPath()).c_str(), &info) != 0
            || static_cast<std::size_t>(info.st_size) != kSize)
            return 3;
        const long peak = MemoryKiB("VmHWM:");
        // Peak resident memory may exceed the level read before the parse by less than 16 MiB,
        // which is 16 * 1024 KiB.
        return peak - before < 16 * 1024 ? 0 : 4;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
