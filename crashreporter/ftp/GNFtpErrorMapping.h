#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"
#include "network/GNException.h"

#include <functional>

// How the FTP library turns the kit's result codes into network message ids.

// The operation a result belongs to; it names the message of a code the mapping does not know.
enum GNFtpOperation : int32 {
    kFtpNoOperation = 0,
    kFtpConnect = 1,
    kFtpLogOn = 2,
    kFtpBinaryMode = 3,
    kFtpWriteFile = 4,
    kFtpReadFile = 5,
};

constexpr int32 kFtpProtocolErrorCode = 141;

// The message id of a non-zero result code. inLastError (the kit's last error text) is asked for
// code 141 only.
int32 GNFtpMapResult(int32 inCode, int32 inOperation, bool inInterrupted,
                     const std::function<GBuffer()>& inLastError);

// Whether a result is worth one more attempt: non-zero, not interrupted, and not one of the codes of
// a local or firewall failure.
bool GNFtpIsRetriable(int32 inCode, bool inInterrupted);

// The failure of a kit result that the mapping read as inID, with what the kit told of it
// (inKitText, its last error): a short transfer's, a local file's and a communication failure carry
// it after the id's text ("Data interface error: The transfer ended after 10 of 1000 bytes", "Local
// file error: ...: No space left on device", "Communication error: The server sent a listing of more
// than 100000 lines"); a reply of the server is kept as the failure's detail, and follows the
// general protocol error's text ("FTP protocol error: 425 Unable to build data connection"). The
// kit's text is told with its control characters and bytes that are no UTF-8 escaped (\xNN), and a
// reply is cut to 300 characters, saying so ("... (cut: the reply has 819200 characters)").
GNException GNFtpFailure(int32 inID, int32 inCode, const GBuffer& inKitText);

// The error reply of the server ("552 Quota exceeded") that a failure carries; empty for a failure
// that is no refusal of the server.
GString GNFtpServerRefusal(const GNException& inFailure);
