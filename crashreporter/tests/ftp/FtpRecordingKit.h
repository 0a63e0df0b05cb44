/*
 * A gtest base that, before each test, points the FTP library's kit entry points at a recording
 * double and empties what the shared recorder holds, so a test can check which kit calls the
 * library made. The helpers read back the calls recorded under the "FTP" kind: all of them, those
 * from the first exact match on, an exact match, or a prefix match. Two more helpers register
 * events with the recorder against a call name. One gives listing entries parsed from raw lines,
 * the other a protocol line.
 */
#pragma once

// The FTP library's kit calls going to the recording double instead of a kit library.

#include "crashreporter/ftp/GNFtpKitLibrary.h"
#include "platform/ipworks/IPWorksClasses.h"
#include "platform/ipworks/ftp/FtpListingParser.h"
#include "platform/ipworks/testing/IPWorksRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ftptest {

class RecordingKitTest : public ::testing::Test {
protected:
    using Recording = IPWorks::RecordingEntryPoints<IPWorks::FTP>;

    void SetUp() override
    {
        // The entry points are set again in every SetUp, so each test runs against the recording
        // double whatever an earlier test installed.
        GNFtpSetKitEntryPoints({&Recording::Create, &Recording::Destroy, &Recording::Do, &Recording::Set,
                                &Recording::Get, &Recording::GetLastError, &Recording::GetLastErrorCode,
                                &Recording::EventText});
        // The recorder is a single shared instance, so without this clear the calls of earlier
        // tests would show up in Calls().
        Recorder().Clear();
    }

    static IPWorks::Recorder& Recorder() { return IPWorks::Recorder::Instance(); }
    static std::vector<std::string> Calls() { return Recorder().Calls("FTP"); }
    // The calls after the first that is exactly inFirst, that one included.
    static std::vector<std::string> CallsFrom(const std::string& inFirst)
    {
        // Matches whole strings and takes the first match: with calls {"A", "B", "A"} and inFirst
        // "A" all three come back; with no match the result is empty.
        const std::vector<std::string> all = Calls();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == inFirst)
                return std::vector<std::string>(all.begin() + static_cast<long>(i), all.end());
        }
        return {};
    }
    static bool HasCall(const std::string& inCall)
    {
        for (const std::string& call : Calls()) {
            if (call == inCall)
                return true;
        }
        return false;
    }
    static bool HasCallStarting(const std::string& inPrefix)
    {
        for (const std::string& call : Calls()) {
            // compare gives 0 only when the call's first inPrefix.size() characters equal
            // inPrefix, so a call shorter than the prefix never matches, and an empty prefix
            // matches the first call there is.
            if (call.compare(0, inPrefix.size(), inPrefix) == 0)
                return true;
        }
        return false;
    }
    // The listing-entry events the kit gives for these lines during inCall.
    static void ListingLinesDuring(const std::string& inCall, IPWorksKit::FtpListingKind inKind,
                                   const std::vector<std::string>& inLines)
    {
        for (const std::string& line : inLines) {
            IPWorksKit::FtpListingEntry entry;
            // The parser's return value is ignored, so a line it can't parse still raises an event
            // with whatever the default-constructed entry holds.
            IPWorksKit::ParseFtpListingLine(inKind, line, entry);
            Recorder().RaiseDuring("FTP", inCall, IPWorks::FTPNumbers::Event::kListingEntry,
                                   [entry](IPWorksKit::EventValues& ioValues) {
                                       // Values go in a fixed order: raw line, name, folder flag
                                       // as 0 or 1, size as a 64-bit number, time text.
                                       ioValues.AddText(entry.raw);
                                       ioValues.AddText(entry.name);
                                       ioValues.AddInt(entry.isFolder ? 1 : 0);
                                       ioValues.AddInt64(entry.size);
                                       ioValues.AddText(entry.time);
                                   });
        }
    }
    static void ProtocolLineDuring(const std::string& inCall, const std::string& inLine)
    {
        Recorder().RaiseDuring("FTP", inCall, IPWorks::FTPNumbers::Event::kProtocolLine,
                               [inLine](IPWorksKit::EventValues& ioValues) {
                                   // The integer 1 goes ahead of the line text, so the event
                                   // carries two values in that order.
                                   ioValues.AddInt(1);
                                   ioValues.AddText(inLine);
                               });
    }
};

}  // namespace ftptest
