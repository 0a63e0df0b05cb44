#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GHashTable.h"
#include "foundation/core/GProgressor.h"
#include "foundation/core/GString.h"
#include "network/GNKitText.h"
#include "network/ipworks/GNIPWorksBaseHTTPImp.h"
#include "network/ipworks/GNIPWorksHTTPEvents.h"
#include "network/ipworks/GNIPWorksHTTPResumer.h"
#include "network/ipworks/GNIPWorksProgress.h"

#include <cstdlib>

// The kit-facing half of the HTTP client: the kit's HTTP component with the client's handling of
// its events. Body blocks advance the progressor and go to the in-memory answer or to a resumable
// download; the certificate decision is this class's alone; redirects are counted per request;
// error events become error details.
template <class HTTP>
class GNIPWorksDepHTTPImp : public GNIPWorksBaseHTTPImp<HTTP> {
public:
    explicit GNIPWorksDepHTTPImp(bool inAcceptAnyCertificate) : mAcceptAnyCertificate(inAcceptAnyCertificate)
    {
        // The certificate check is this class's alone.
        this->KitConfig("UsePlatformCertVerification=False");
    }

    bool AcceptsAnyCertificate() const { return mAcceptAnyCertificate; }
    // The progressor of the running request (the caller's, may be null) and its value at the start.
    void SetProgressor(GProgressor* inProgressor, int64 inBase)
    {
        mProgressor = inProgressor;
        mProgressBase = inBase;
    }
    GProgressor* GetProgressor() const { return mProgressor; }
    // Forgets everything that belongs to the running request's caller.
    void ClearRequestFields()
    {
        this->SetResponseBuffer(nullptr, 0);
        this->SetResumer(nullptr);
        SetProgressor(nullptr, 0);
    }
    // From another thread: ends the running request (kit result 301).
    void Interrupt()
    {
        this->SetResumer(nullptr);
        this->KitInterrupt(GNHTTPNumbers::Method::kInterrupt);
    }

protected:
    // Transfer: direction, bytes so far, percent, bytes, their length.
    int FireTransfer(IPWorks::EventRecord& ioEvent) override
    {
        GNIPWorksRaiseProgress(mProgressor, mProgressBase, ioEvent.Int(2));
        if (ioEvent.Int(0) != 1)
            return 0;
        const auto block = ioEvent.Bytes(3);
        {
            PUNIXMutexLocker lock(this->mResumerLock);
            if (this->mResumer != nullptr)
                this->mResumer->Write(block.data(), static_cast<int32>(block.size()));
        }
        GNIPWorksAppendAnswer(this->mResponseBuffer, this->mBodyLimit, this->mOverflow, block,
                              [this] { return this->GetStatusLine(); });
        return 0;
    }

    // Start of transfer: direction. The answer's status and headers go to a resumable download; a
    // success that holds no file ends it with the status, as the kit does for a response file.
    int FireStartTransfer(IPWorks::EventRecord& ioEvent) override
    {
        if (ioEvent.Int(0) != 1)
            return 0;
        PUNIXMutexLocker lock(this->mResumerLock);
        if (this->mResumer == nullptr)
            return 0;
        GNIPWorksHTTPResumer::Headers headers(5);
        const int32 count = this->GetHeaderCount();
        for (int32 i = 0; i < count; ++i)
            headers.Insert(this->GetHeaderName(i), this->GetHeaderValue(i));
        const GBuffer line = this->GetStatusLine();
        if (!this->mResumer->OnHeaders(StatusCode(line), headers))
            throw GNException(GNErrorID::kHTTPProtocolError, GNIPWorksStatusText(line), GString());
        return 0;
    }

    int FireSSLServerAuthentication(IPWorks::EventRecord& ioEvent) override
    {
        GNIPWorksJudgeCertificate(ioEvent, mAcceptAnyCertificate);
        return 0;
    }

    int FireRedirect(IPWorks::EventRecord& ioEvent) override
    {
        GNIPWorksCountRedirect(ioEvent, this->mRedirectsLeft);
        return 0;
    }

    // Code, description.
    int FireError(IPWorks::EventRecord& ioEvent) override
    {
        this->AddErrorDetail(GNKitTextToString(ioEvent.Text(1)));
        return 0;
    }

private:
    // The code of a status line "HTTP/x.y NNN ...", 0 when there is none.
    static int32 StatusCode(const GBuffer& inLine)
    {
        const int32 space = inLine.FindChar(' ');
        return space < 0 ? 0 : std::atoi(inLine.GetCString() + space + 1);
    }

    GProgressor* mProgressor = nullptr;
    int64 mProgressBase = 0;
    bool mAcceptAnyCertificate;
};
