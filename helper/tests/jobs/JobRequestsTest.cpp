// What the job operations write into their log of the addresses they are given.
#include "helper/jobs/JobRequests.h"

#include <gtest/gtest.h>

namespace {

struct MaskedAddress {
    const char* name;
    QString address;
    QString masked;
};

void PrintTo(const MaskedAddress& address, std::ostream* out)
{
    *out << address.name;
}

class JobServiceAddresses : public ::testing::TestWithParam<MaskedAddress> {};

TEST_P(JobServiceAddresses, AreLoggedWithoutPasswordsOrQueryValues)
{
    EXPECT_EQ(JobRequests::MaskedUrl(GetParam().address), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, JobServiceAddresses,
    ::testing::Values(
        MaskedAddress{"Plain", "http://127.0.0.1:8080/tws", "http://127.0.0.1:8080/tws"},
        MaskedAddress{"Password", "http://jane:pa55@host/tws", "http://jane:***@host/tws"},
        MaskedAddress{"TokenInTheQuery", "https://host/tws?token=s3cret", "https://host/tws?token=***"},
        MaskedAddress{"SeveralQueryItems", "https://host/?a=1&access_token=s3cret&flag",
                      "https://host/?a=***&access_token=***&flag"},
        MaskedAddress{"QueryBeforeAFragment", "https://host/?token=s3cret#part",
                      "https://host/?token=***#part"},
        MaskedAddress{"BothOfThem", "http://jane:pa55@host/tws?token=s3cret",
                      "http://jane:***@host/tws?token=***"},
        MaskedAddress{"NoScheme", "jane:pa55@host:80?token=s3cret", "jane:***@host:80?token=***"}),
    [](const ::testing::TestParamInfo<MaskedAddress>& info) { return std::string(info.param.name); });

}  // namespace
