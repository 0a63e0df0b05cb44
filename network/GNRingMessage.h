#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GTypes.h"

class GNetworkMessage;

// The ring message, the one datagram of the network library's UDP exchange:
//   "RRRRiiiiinnnggg" "," id "," kind "," payload
// with id and kind as signed decimal text and the payload's bytes up to the datagram's end.

// "255.255.255.255", for callers that broadcast ring messages.
const GBuffer& GNBroadcastAddress();

// The datagram of a message's id, kind and data.
GBuffer GNFormatRingMessage(const GNetworkMessage& inMessage);

// Fills the message from a datagram (id, kind, payload, and inSender as its text) and answers
// true; answers false, leaving the message alone, for a datagram that is not a ring message of
// exactly that form: the marker, a comma, a decimal 32-bit id, a comma, a decimal 32-bit kind and
// a comma. Reads only the datagram's inLength bytes.
bool GNParseRingMessage(const void* inData, int32 inLength, const char* inSender,
                        GNetworkMessage& outMessage);
