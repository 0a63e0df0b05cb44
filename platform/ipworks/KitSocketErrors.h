#pragma once

#include <boost/system/error_code.hpp>

#include <string>

namespace IPWorksKit {

// The kit reports socket and name-resolution failures with the Windows Sockets numbers its callers
// map to network errors (10035 "Operation would block" ... 11004), whatever the platform.
enum SocketCode : int {
    kHostNotFound = 11001,  // the name does not exist
    kTryAgain = 11002,      // no answer from the name server this time
    kNoRecovery = 11003,    // the name server refused or failed the query
    kNoAddress = 11004,     // the name exists without an address
    kDestinationRequired = 10039,
    kMessageTooLong = 10040,
    kAlreadyConnected = 10056,
    kNotConnected = 10057,
    kTimedOut = 10060,
};

// The kit's code of a POSIX errno value; IPWORKS_ERROR_INTERNAL for values without one.
int SocketErrorCode(int inErrno);
// The code of a failed system or Boost.Asio call, and a text naming the step that failed
// ("connect: Connection refused").
int SocketErrorCode(const boost::system::error_code& inError);
std::string SocketErrorText(const std::string& inWhat, const boost::system::error_code& inError);

}  // namespace IPWorksKit
