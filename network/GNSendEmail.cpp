#include "network/GNSendEmail.h"

#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNFactory.h"
#include "network/GNSendEmailImp.h"

namespace {

GNSendEmailImp* CreateImplementation(int inConnectionMode)
{
    GNFactory* factory = GNFactory::GetInstance();
    if (factory == nullptr)
        throw GNException(GNErrorID::kInternal, GString("the network library is not started"), GString());
    return factory->CreateSendEmail(inConnectionMode);
}

}  // namespace

GNSendEmail::GNSendEmail(int inConnectionMode) : mImp(CreateImplementation(inConnectionMode)) {}

GNSendEmail::~GNSendEmail() = default;

void GNSendEmail::SetAuthentication(const GString& inUserName, const GString& inPassword)
{
    mImp->SetAuthentication(inUserName, inPassword);
}

void GNSendEmail::SetOption(int inOption)
{
    mImp->SetOption(inOption);
}

bool GNSendEmail::Send(const GBuffer& inServer, int inPort, const GString& inToAddress,
                       const GString& inToName, const GString& inFromAddress, const GString& inFromName,
                       const GString& inSubject, const GString& inBody,
                       const GTable<GPathName>& inAttachments, GProgressor* inProgress)
{
    return mImp->Send(inServer, inPort, inToAddress, inToName, inFromAddress, inFromName, inSubject, inBody,
                      inAttachments, inProgress);
}

const GString& GNSendEmail::GetErrorText() const
{
    return mImp->GetErrorText();
}

const GString& GNSendEmail::GetErrorDetails() const
{
    return mImp->GetErrorDetails();
}

int GNSendEmail::GetTimeout() const
{
    return mImp->GetTimeout();
}

void GNSendEmail::SetTimeout(int inSeconds)
{
    mImp->SetTimeout(inSeconds);
}

void GNSendEmail::SetAcceptAnyCertificate(bool inAccept)
{
    mImp->SetAcceptAnyCertificate(inAccept);
}
