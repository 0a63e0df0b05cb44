#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"

// Reading an HTTP status line and turning the kit's result codes of an HTTP request into network
// errors: what the HTTP implementation's status and error check stand on.

// "HTTP/<version> <code> <reason>": true when a version of at least 1.0 (digits, with a fraction
// of digits after a "." or none) and a code from 100 to 599 are there. The version comes out with six
// decimals ("1.100000" for HTTP/1.1), the reason (up to a "*", at most 255 bytes) when there is one; both in
// ASCII. Numbers are read and written the same in every locale. False leaves the out values as they were.
bool GNParseHTTPStatusLine(const GBuffer& inLine, GString& outVersion, int& outCode, GString& outReason);

// The network error id of an HTTP request's kit result code; GNErrorID::kInternal for codes the
// tables do not list. Code 301 is a time-out, or a cancellation when the request was interrupted.
int32 GNIPWorksHTTPErrorID(int32 inKitCode, bool inInterrupted);

// The result code that a kit error text names: 135 for "Operation would block", else the number
// between the first "[" and the "]" after it (its leading digits); 0 when there is none.
int32 GNIPWorksKitCodeInText(const GString& inText);

// The error check of a kit result of an HTTP request. A result other than 0 throws the GNException
// of its code (GNErrorID::kInternal carries the code as its %1, GNErrorID::kNotEnoughDiskSpace the
// kit's text, GNErrorID::kHTTPProtocolError the answer's status and reason as its detail). A result of 0
// still fails when the kit reports a failure of its own for that call (a last error code other than 0) whose
// text names a code: a last error text left from an earlier call never turns a success into a failure.
void GNIPWorksCheckHTTPResult(int32 inResult, int32 inLastErrorCode, const GString& inLastErrorText,
                              bool inInterrupted);
