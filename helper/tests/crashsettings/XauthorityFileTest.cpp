// Which file, and which of its entries, the X library presents for a connection: the rules as
// xdpyinfo shows them (which proof reaches a server), on files written byte for byte.
#include "helper/crashsettings/XauthorityFile.h"

#include "testing/ScopedVariable.h"
#include "testing/TemporaryFolder.h"
#include "testing/XauthorityFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using travok::testing::ScopedVariable;
using travok::testing::WriteXauthority;
using travok::testing::XauthorityRecord;

TEST(XauthorityPathTest, IsXauthorityWheneverItIsSetElseTheHomesFile)
{
    const struct {
        std::optional<std::string> xauthority, home;
        std::string path;
    } cases[] = {{"/run/user/1000/xauth", "/home/a", "/run/user/1000/xauth"},
                 // Set but empty names no file: ~/.Xauthority is not read then.
                 {"", "/home/a", ""},
                 {std::nullopt, "/home/a", "/home/a/.Xauthority"},
                 {std::nullopt, std::nullopt, ""}};
    for (const auto& c : cases) {
        const ScopedVariable xauthority("XAUTHORITY", c.xauthority);
        const ScopedVariable home("HOME", c.home);
        EXPECT_EQ(XauthorityPath(), c.path) << c.xauthority.value_or("(unset)");
    }
}

class FindXauthorityEntryTest : public ::testing::Test {
protected:
    XauthorityEntry Find(const std::vector<XauthorityRecord>& inRecords, unsigned inFamily = 256,
                         const std::string& inAddress = "box", const std::string& inNumber = "0")
    {
        WriteXauthority(mFile, inRecords);
        return FindXauthorityEntry(mFile, inFamily, inAddress, inNumber);
    }

    travok::testing::TemporaryFolder mFolder{"xauthority-entries"};
    std::string mFile = mFolder.File("Xauthority");
};

TEST_F(FindXauthorityEntryTest, TakesTheFirstCookieForTheAddressAndNumber)
{
    const std::vector<XauthorityRecord> records = {
        {256, "other", "0", kMitMagicCookie, "other-host"},
        {256, "box", "1", kMitMagicCookie, "display-one"},
        {256, "box", "0", "FOO-BAR-1", "unknown"},
        {256, "box", "0", kMitMagicCookie, "box-zero"},
        {256, "box", "0", kMitMagicCookie, "box-zero-again"},
        {0, std::string("\x7f\x00\x00\x02", 4), "2", kMitMagicCookie, "ipv4"},
        {65535, "", "", kMitMagicCookie, "any"}};
    EXPECT_EQ(Find(records).data, "box-zero");
    EXPECT_EQ(Find(records).name, kMitMagicCookie);
    EXPECT_EQ(Find(records, 256, "box", "1").data, "display-one");
    EXPECT_EQ(Find(records, 256, "box", "7").data, "any");
    EXPECT_EQ(Find(records, 0, std::string("\x7f\x00\x00\x02", 4), "2").data, "ipv4");
    EXPECT_EQ(Find(records, 0, std::string("\x7f\x00\x00\x02", 4), "3").data, "any");
    // The family counts: a local entry is not the one of an Internet address of the same bytes.
    EXPECT_EQ(Find({{256, "box", "0", kMitMagicCookie, "local"}}, 0, "box", "0").name, "");
}

// Any display is any number, and the wild family any address; the first that fits is taken.
TEST_F(FindXauthorityEntryTest, EntriesForAnyDisplayCountWhereTheyStand)
{
    EXPECT_EQ(
        Find({{65535, "elsewhere", "0", kMitMagicCookie, "wild"}, {256, "box", "0", kMitMagicCookie, "mine"}})
            .data,
        "wild");
    EXPECT_EQ(
        Find({{65535, "", "1", kMitMagicCookie, "wild-one"}, {256, "box", "0", kMitMagicCookie, "mine"}})
            .data,
        "mine");
    EXPECT_EQ(
        Find({{256, "box", "", kMitMagicCookie, "no-number"}, {256, "box", "0", kMitMagicCookie, "mine"}})
            .data,
        "no-number");
}

// The X library presents an XDM-AUTHORIZATION-1 key wherever the file holds one for the display,
// before or after a cookie.
TEST_F(FindXauthorityEntryTest, PrefersAnXdmKeyToACookie)
{
    const XauthorityRecord xdm = {256, "box", "0", kXdmAuthorization, "0123456789abcdef"};
    const XauthorityRecord cookie = {256, "box", "0", kMitMagicCookie, "cookie"};
    EXPECT_EQ(Find({xdm, cookie}).name, kXdmAuthorization);
    EXPECT_EQ(Find({cookie, xdm}).name, kXdmAuthorization);
    EXPECT_EQ(Find({cookie, xdm}).data, "0123456789abcdef");
    EXPECT_EQ(Find({cookie, {256, "box", "1", kXdmAuthorization, "other display"}}).name, kMitMagicCookie);
}

// Files gathered over years hold thousands of entries: the whole file is read.
TEST_F(FindXauthorityEntryTest, ReadsTheWholeFile)
{
    std::vector<XauthorityRecord> records = travok::testing::OtherHostsCookies(25000, "0");
    records.push_back({256, "box", "0", kMitMagicCookie, "the-last-one"});
    EXPECT_EQ(Find(records).data, "the-last-one");
    struct stat status = {};
    ASSERT_EQ(stat(mFile.c_str(), &status), 0);
    EXPECT_GT(status.st_size, 3 << 19) << "1.5 MiB";
}

// An entry cut short ends the reading: the entries before it count, it does not.
TEST_F(FindXauthorityEntryTest, StopsAtAnEntryCutShort)
{
    const std::string mine = travok::testing::XauthorityBytes({{256, "box", "0", kMitMagicCookie, "mine"}});
    const std::string theirs =
        travok::testing::XauthorityBytes({{256, "box", "1", kMitMagicCookie, "theirs"}});
    std::ofstream(mFolder.File("cut"), std::ios::binary) << mine << theirs.substr(0, theirs.size() - 1);
    EXPECT_EQ(FindXauthorityEntry(mFolder.File("cut"), 256, "box", "0").data, "mine");
    EXPECT_EQ(FindXauthorityEntry(mFolder.File("cut"), 256, "box", "1").name, "");
}

// Only a regular file is read: a pipe without a writer is no file to wait for.
TEST_F(FindXauthorityEntryTest, HasNoEntriesWhereThereIsNoFile)
{
    ASSERT_EQ(::mkfifo(mFolder.File("pipe").c_str(), 0600), 0);
    for (const std::string& path :
         {mFolder.File("missing"), mFolder.File("pipe"), mFolder.Path(), std::string()})
        EXPECT_EQ(FindXauthorityEntry(path, 256, "box", "0").name, "") << path;
}

}  // namespace
