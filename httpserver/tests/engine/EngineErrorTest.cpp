#include "httpserver/engine/Error.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using SimpleWeb::error;

TEST(EngineError, EveryCodeHasItsOwnMessageInTheEnginesCategory)
{
    const error all[] = {error::bad_request_line,      error::bad_content_length,
                         error::bad_chunk_size,        error::request_too_large,
                         error::body_file_failed,      error::body_read_stalled,
                         error::handler_failed,        error::ambiguous_body_length,
                         error::bad_transfer_encoding, error::bad_host,
                         error::unsupported_version,   error::bad_field_line,
                         error::bad_chunk_end,         error::no_route};
    std::set<std::string> messages;
    for (error value : all) {
        const boost::system::error_code code = value;
        EXPECT_TRUE(code) << code.message();
        EXPECT_STREQ(code.category().name(), "SimpleWeb");
        EXPECT_EQ(code.message().rfind("Unknown", 0), std::string::npos) << code.message();
        messages.insert(code.message());
    }
    EXPECT_EQ(messages.size(), std::size(all));
    EXPECT_EQ(boost::system::error_code(error::handler_failed).message(), "Request handler failed");
}

TEST(EngineError, CodesDifferFromSystemCodesOfTheSameValue)
{
    const boost::system::error_code engine = error::bad_request_line;
    EXPECT_NE(engine, boost::system::error_code(engine.value(), boost::system::generic_category()));
    EXPECT_NE(engine, boost::system::error_code(engine.value(), boost::system::system_category()));
}

}  // namespace
