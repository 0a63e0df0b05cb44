#pragma once

#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"

// Steps of a send, named by the text that introduces their failure.
enum GNSendEmailStep : int32 {
    kSendEmailStepServer = 99600,
    kSendEmailStepPort = 99601,
    kSendEmailStepConnect = 99602,
    kSendEmailStepSend = 99603,
    kSendEmailStepPrepare = 99604,
};

// The network id of a kit code of a send; GNErrorID::kInternal for codes the tables do not list.
// Codes 280 to 284 have two candidate texts instead (GNIPWorksSendEmailErrorText).
int32 GNIPWorksSendEmailErrorID(int32 inKitCode);

// The readable text of a failed step: the step's text, the network text of the kit code (both
// candidate texts for the codes that have two), the code, and for a refusal by the server its
// last reply (inLastReply, when not empty), for a failure to talk with the server (162), a failed
// handshake (276), a time-out (301) or a dropped connection (1120) the kit's reason. inKitErrorText
// fills the general text that codes without a text of their own get.
GString GNIPWorksSendEmailErrorText(int32 inKitCode, int32 inStep, const GString& inKitErrorText,
                                    const GString& inLastReply);

// Whether the text of a failure of inKitCode at inStep shows the server's last reply.
bool GNIPWorksSendEmailShowsLastReply(int32 inKitCode, int32 inStep);

// A failure found before the kit is asked anything: the step's text and the general text with inWhy.
GString GNIPWorksSendEmailRefusalText(int32 inStep, const GString& inWhy);
