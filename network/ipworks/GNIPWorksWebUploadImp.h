#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GProgressor.h"
#include "foundation/core/GString.h"
#include "network/GNKitText.h"
#include "network/ipworks/GNIPWorksBaseWebUploadImp.h"
#include "network/ipworks/GNIPWorksHTTPEvents.h"
#include "network/ipworks/GNIPWorksProgress.h"

// The kit's WebUpload component, which sends the HTTP client's multipart uploads, with the
// client's handling of its events: the answer goes to memory, the upload's progress to the
// progressor, the certificate decision is this class's alone, redirects are counted per upload
// and error events become error details.
template <class WebUpload>
class GNIPWorksWebUploadImp : public GNIPWorksBaseWebUploadImp<WebUpload> {
public:
    explicit GNIPWorksWebUploadImp(bool inAcceptAnyCertificate)
        : mAcceptAnyCertificate(inAcceptAnyCertificate)
    {
        // The certificate check is this class's alone.
        this->KitConfig("UsePlatformCertVerification=False");
        this->KitConfig("DontFoldHeaders=True");
    }

    bool AcceptsAnyCertificate() const { return mAcceptAnyCertificate; }

    // The per-upload fields; buffer and progressor belong to the upload's caller.
    void SetResponseBuffer(GBuffer* inBuffer, int32 inLimit,
                           GNAnswerOverflow inOverflow = GNAnswerOverflow::kFails)
    {
        mResponseBuffer = inBuffer;
        mBodyLimit = inLimit;
        mOverflow = inOverflow;
    }
    void SetRedirectsLeft(int32 inCount) { mRedirectsLeft = inCount; }
    int32 GetRedirectsLeft() const { return mRedirectsLeft; }
    void SetProgressor(GProgressor* inProgressor, int64 inBase)
    {
        mProgressor = inProgressor;
        mProgressBase = inBase;
    }
    void ClearRequestFields()
    {
        SetResponseBuffer(nullptr, 0);
        SetProgressor(nullptr, 0);
    }
    // From another thread: ends the running upload (kit result 301).
    void Interrupt() { this->KitInterrupt(GNWebUploadNumbers::Method::kInterrupt); }

protected:
    // Transfer: direction, bytes so far, percent, bytes (the answer's; none for the upload), length.
    int FireTransfer(IPWorks::EventRecord& ioEvent) override
    {
        GNIPWorksAppendAnswer(mResponseBuffer, mBodyLimit, mOverflow, ioEvent.Bytes(3),
                              [this] { return this->GetStatusLine(); });
        return 0;
    }

    // Percent of the upload done.
    int FireUploadProgress(IPWorks::EventRecord& ioEvent) override
    {
        GNIPWorksRaiseProgress(mProgressor, mProgressBase, ioEvent.Int(0));
        return 0;
    }

    int FireSSLServerAuthentication(IPWorks::EventRecord& ioEvent) override
    {
        GNIPWorksJudgeCertificate(ioEvent, mAcceptAnyCertificate);
        return 0;
    }

    int FireRedirect(IPWorks::EventRecord& ioEvent) override
    {
        GNIPWorksCountRedirect(ioEvent, mRedirectsLeft);
        return 0;
    }

    // Code, description.
    int FireError(IPWorks::EventRecord& ioEvent) override
    {
        this->AddErrorDetail(GNKitTextToString(ioEvent.Text(1)));
        return 0;
    }

private:
    GBuffer* mResponseBuffer = nullptr;
    int32 mBodyLimit = 0;
    GNAnswerOverflow mOverflow = GNAnswerOverflow::kFails;
    int32 mRedirectsLeft = 0;
    GProgressor* mProgressor = nullptr;
    int64 mProgressBase = 0;
    bool mAcceptAnyCertificate;
};
