/*
 * Passes each GNSendEmail call on to an implementation that the process-wide factory makes for the
 * connection mode. It also checks whether a text is one plain e-mail address. When no factory is
 * installed, as before the network library starts, construction throws GNException.
 */
#include "network/GNSendEmail.h"

#include "foundation/core/GUTF8Encoding.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNFactory.h"
#include "network/GNSendEmailImp.h"

#include <cstring>

namespace {

bool IsASCIILetterOrDigit(uint8 inByte)
{
    return (inByte >= 'a' && inByte <= 'z') || (inByte >= 'A' && inByte <= 'Z')
           || (inByte >= '0' && inByte <= '9');
}

// RFC 5322 atext, and the dots between atoms.
bool IsAddressLocalPartByte(uint8 inByte)
{
    return IsASCIILetterOrDigit(inByte)
           || (inByte != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~.", inByte) != nullptr);
}

bool IsAddressDomainByte(uint8 inByte)
{
    return IsASCIILetterOrDigit(inByte) || inByte == '-' || inByte == '.';
}

GNSendEmailImp* CreateImplementation(int inConnectionMode)
{
    GNFactory* factory = GNFactory::GetInstance();
    if (factory == nullptr)
        throw GNException(GNErrorID::kInternal, GString("the network library is not started"), GString());
    return factory->CreateSendEmail(inConnectionMode);
}

}  // namespace

bool GNSendEmail::IsSingleAddress(const GString& inAddress)
{
    const GBuffer bytes = inAddress.ToBuffer(GUTF8Encoding::GetDefault());
    const int32 at = bytes.FindChar('@');
    // The first '@' splits the address. A missing '@', or one at the start or at the end, leaves
    // no local part or no domain, so "@x" and "a@" are false.
    if (at <= 0 || at == bytes.GetLength() - 1)
        return false;
    for (int32 i = 0; i < bytes.GetLength(); ++i) {
        const uint8 byte = bytes.GetData()[i];
        if (i != at && !(i < at ? IsAddressLocalPartByte(byte) : IsAddressDomainByte(byte)))
            return false;
    }
    return true;
}

// The implementation is created in the initializer; if creation throws, the exception leaves the
// constructor and no GNSendEmail is made.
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
