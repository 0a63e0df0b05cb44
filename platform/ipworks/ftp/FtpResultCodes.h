#pragma once

#include <boost/system/error_code.hpp>

#include <stdexcept>
#include <string>

namespace IPWorksKit {

// Result codes of the FTP component beyond the kit's own (IPWorks.h). Socket failures are given
// under the Windows Sockets numbers (10004 ...) that the kit's users know them by.
namespace FtpCode {
enum : int {
    kInvalidHost = 102,
    kRemotePortZero = 116,
    kFirewall = 118,
    kProtocol = 141,  // an error reply; the last error text is "FTP protocol error: " and the reply,
                      // escaped (\xNN, a backslash doubled) so that a NUL in it survives the C string
    kCommunication = 142,
    kBusy = 143,
    kLocalFile = 144,
    kLocalFileUnreadable = 145,
    kNoRemoteFile = 146,
    kDataInterface = 147,
    kLocalFileExists = 148,
    kTimedOut = 201,
    kInterrupted = 301,
    kLocalFileUnwritable = 302,
    kNotConnected = 1117,
    kConnectionDropped = 1120,
    kTlsHandshake = 273,
    kCertificateRefused = 270,
    kHostNotFound = 11001,
};
}  // namespace FtpCode

// A failed step of the FTP client: the result code and the text that becomes the last error.
class FtpFailure : public std::runtime_error {
public:
    FtpFailure(int inCode, const std::string& inText) : std::runtime_error(inText), mCode(inCode) {}
    int Code() const { return mCode; }

private:
    int mCode;
};

// The result code of a socket or name-service failure (system errors under their Windows Sockets
// numbers, anything else as a communication error).
int FtpCodeOfError(const boost::system::error_code& inError);

}  // namespace IPWorksKit
