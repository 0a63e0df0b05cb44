// The kit-code rows that the HTTP, mail and FTP mappings share, and the tables they live in.
#include "network/ipworks/GNIPWorksKitCodes.h"

#include "network/GNErrorIDs.h"
#include "network/ipworks/GNIPWorksComponentBase.h"
#include "network/ipworks/GNIPWorksHTTPStatus.h"
#include "network/ipworks/GNIPWorksSendEmailErrors.h"
#include "testing/SharedKitCodeRows.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

using travok::testing::SharedKitCodeRow;

// The rows every mapping must agree on, each a kit code with the error id it should give.
const auto& kSharedKitCodes = travok::testing::kSharedKitCodeRows;

// Rows at or above this code are socket codes, and only those are fed to the socket family mapping
// below.
constexpr int32 kFirstSocketCode = 10000;

// Counts the codes that the shared component and socket tables cover, with both bounds inclusive:
// a range {20, 29} adds 10.
int CodesOfSharedRanges()
{
    int count = 0;
    for (const GNKitCodeRange& range : kGNSharedComponentCodes)
        count += range.last - range.first + 1;
    for (const GNKitCodeRange& range : kGNSharedSocketCodes)
        count += range.last - range.first + 1;
    return count;
}

TEST(SharedKitCodes, HoldEveryCodeTheMappingsReadTheSameAndNoOther)
{
    // With the row count equal to the code count and every row found, the tables hold the rows'
    // codes and no others, as long as no two rows repeat a code and no two ranges overlap.
    EXPECT_EQ(CodesOfSharedRanges(), int(std::size(kSharedKitCodes)));
    for (const SharedKitCodeRow& row : kSharedKitCodes) {
        int32 id = 0;
        EXPECT_TRUE(GNFindSharedKitCode(row.code, id)) << row.code;
        EXPECT_EQ(id, row.id) << row.code;
    }
}

TEST(SharedKitCodes, HTTPReadsEachAsBefore)
{
    for (const SharedKitCodeRow& row : kSharedKitCodes)
        EXPECT_EQ(GNIPWorksHTTPErrorID(row.code, false), row.id) << row.code;
}

TEST(SharedKitCodes, MailReadsEachAsBefore)
{
    for (const SharedKitCodeRow& row : kSharedKitCodes)
        EXPECT_EQ(GNIPWorksSendEmailErrorID(row.code), row.id) << row.code;
}

TEST(SharedKitCodes, SocketFamilyReadsTheSocketCodesAsBefore)
{
    for (const SharedKitCodeRow& row : kSharedKitCodes) {
        if (row.code < kFirstSocketCode)
            continue;
        EXPECT_EQ(GNIPWorksComponentBase::MapKitError(row.code, GNIPWorksComponentBase::kSocketFamily),
                  row.id)
            << row.code;
    }
}

TEST(KitCodeTable, GivesTheIdAtTheCodesPlaceInItsRange)
{
    // Each range reads {first, last, id of first}, and a code gets that id plus its offset: 29
    // gives 600 + (29 - 20) = 609.
    constexpr GNKitCodeRange ranges[] = {{7, 7, 500}, {20, 29, 600}};
    int32 id = 0;
    EXPECT_TRUE(GNKitCodeTable(ranges).Find(7, id));
    EXPECT_EQ(id, 500);
    EXPECT_TRUE(GNKitCodeTable(ranges).Find(29, id));
    EXPECT_EQ(id, 609);
}

TEST(KitCodeTable, LeavesTheIdAsItWasForACodeOutsideItsRanges)
{
    constexpr GNKitCodeRange ranges[] = {{7, 7, 500}, {20, 29, 600}};
    int32 id = 42;
    // The codes 19 and 30 lie just outside {20, 29}, so both lookups fail and id keeps 42.
    EXPECT_FALSE(GNKitCodeTable(ranges).Find(19, id));
    EXPECT_FALSE(GNKitCodeTable(ranges).Find(30, id));
    EXPECT_EQ(id, 42);
}

}  // namespace
