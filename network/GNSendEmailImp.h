#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GNonCopyable.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"

class GProgressor;

// What sends the messages of a GNSendEmail (the factory makes it, see GNFactory::CreateSendEmail).
// Every failure comes back as false with a readable error text and details; nothing is thrown
// for a failure of the mail server or the network.
class GNSendEmailImp : public GNonCopyable {
public:
    virtual ~GNSendEmailImp() = default;

    virtual void SetAuthentication(const GString& inUserName, const GString& inPassword) = 0;
    virtual void SetOption(int inOption) = 0;
    // inServer holds the host name. inProgress, when given, must live until Send returns.
    virtual bool Send(const GBuffer& inServer, int inPort, const GString& inToAddress,
                      const GString& inToName, const GString& inFromAddress, const GString& inFromName,
                      const GString& inSubject, const GString& inBody, const GTable<GPathName>& inAttachments,
                      GProgressor* inProgress) = 0;
    // The text and details of the last failure; empty after a success.
    virtual const GString& GetErrorText() const = 0;
    virtual const GString& GetErrorDetails() const = 0;
    // Seconds.
    virtual int GetTimeout() const = 0;
    virtual void SetTimeout(int inSeconds) = 0;
    // The mail server's certificate is checked against the system's store and the host name;
    // true accepts any certificate (for servers with certificates of their own making).
    virtual void SetAcceptAnyCertificate(bool inAccept) = 0;
    virtual bool GetAcceptAnyCertificate() const = 0;
};
