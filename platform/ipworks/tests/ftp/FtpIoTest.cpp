// The FTP component's waits: an interrupt ends the step in progress, whatever it is made of.
#include "platform/ipworks/ftp/FtpIo.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using IPWorksKit::FtpIo;

// A write that a full send buffer takes in pieces is such a step: the cancel may come between two
// pieces, when none is in flight, and the next piece would then wait for the peer.
TEST(FtpIoWait, InterruptEndsAStepWhoseNextPartStartsAfterTheCancel)
{
    FtpIo io;
    io.SetTimeoutSeconds(3600);
    io.BeginOperation();
    io.Interrupt();
    boost::asio::steady_timer second(io.Context());
    FtpIo::Pending pending;
    bool secondStarted = false;
    // The first part is done already; its handler starts the second, which would wait an hour.
    boost::asio::post(io.Context(), [&] {
        secondStarted = true;
        second.expires_after(std::chrono::hours(1));
        second.async_wait([&](const boost::system::error_code& inError) { pending.Finish(inError); });
    });
    EXPECT_EQ(io.Wait(pending, [&] { second.cancel(); }), FtpIo::Outcome::kInterrupted);
    EXPECT_TRUE(secondStarted);
    EXPECT_EQ(pending.error, boost::asio::error::operation_aborted);
}

}  // namespace
