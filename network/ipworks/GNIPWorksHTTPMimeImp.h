#pragma once

#include "network/ipworks/GNIPWorksHTTPImp.h"
#include "network/ipworks/GNIPWorksWebUploadImp.h"

#include <atomic>
#include <limits>
#include <memory>

// The HTTP client whose Post is a multipart upload of its files and form fields through the kit's
// WebUpload component; every other request goes through the HTTP component. Status, headers and
// errors come from the component of the request that ran last.
template <class HTTP, class WebUpload>
class GNIPWorksHTTPMimeImp : public GNIPWorksHTTPImp<HTTP> {
    using Base = GNIPWorksHTTPImp<HTTP>;

public:
    using Upload = GNIPWorksWebUploadImp<WebUpload>;

    GNIPWorksHTTPMimeImp(std::unique_ptr<typename Base::Component> inComponent,
                         std::unique_ptr<Upload> inUpload)
        : Base(std::move(inComponent)), mUpload(std::move(inUpload))
    {}

    Upload& GetUpload() { return *mUpload; }

    // The body goes as files and form fields only.
    void SetPostData(const GBuffer&, const GBuffer&) override {}

    void Post(GBuffer& outResponse, GProgressor* ioProgressor) override
    {
        this->mCurrentOperation = Base::kPost;
        mUpload->ClearErrorDetails();
        this->CheckResult(mUpload->Reset());
        ApplyResponseFile();
        for (const GNHTTPFilePath& file : this->mFilePaths)
            this->CheckResult(mUpload->AddFile(file.mPartName, Base::SystemPath(file.mFile)));
        for (const GBufferPair& file : this->mFiles)
            this->CheckResult(mUpload->AddFile(file.first, file.second));
        for (const GBufferPair& field : this->mFormFields)
            this->CheckResult(mUpload->AddFormField(field.first, field.second));
        mUpload->SetTimeout(this->mTimeout);
        outResponse.SetLength(0);
        UploadFields fields(*mUpload);
        mUpload->SetResponseBuffer(&outResponse, Base::Component::kBodyLimit, this->AnswerOverflow());
        AttachUploadProgressor(ioProgressor);
        ApplyConfig();
        mUpload->SetRedirectsLeft(Base::Component::kRedirectsPerRequest);
        mUpload->SetURL(this->RequestURL(false));
        mUpload->SetExtraHeaders(this->mExtraHeaders);
        this->ProxyStep();
        this->CheckResult(this->WriteAuthorization(*mUpload));
        const int result = mUpload->Upload();
        this->StatusStep(result, outResponse);
        this->CheckResult(result);
    }

    // Ends the running request on its component: the upload component for a Post, the HTTP
    // component for the others; before any request there is nothing to end. An interrupt repeated
    // while the request still runs goes where the first one went, because the kit forgets one that
    // comes just before its transfer begins.
    void Interrupt() override
    {
        int32 operation = this->mCurrentOperation.exchange(Base::kInterrupted);
        if (operation == Base::kInterrupted)
            operation = mInterruptedOperation;
        else
            mInterruptedOperation = operation;
        if (operation == Base::kPost)
            mUpload->Interrupt();
        else if (operation >= Base::kPut && operation <= Base::kDelete)
            Base::Interrupt();
    }

    bool GetStatus(GString& outVersion, int& outCode, GString& outReason) override
    {
        switch (Served()) {
        case kUpload:
            return GNParseHTTPStatusLine(mUpload->GetStatusLine(), outVersion, outCode, outReason);
        case kHTTP:
            return Base::GetStatus(outVersion, outCode, outReason);
        default:
            return false;
        }
    }
    void GetLastErrorText(GString& outText) override
    {
        if (Served() == kUpload)
            outText = mUpload->KitGetLastError();
        else if (Served() == kHTTP)
            Base::GetLastErrorText(outText);
    }
    void GetErrorDetails(GTable<GString>& outDetails) override
    {
        if (Served() == kUpload)
            outDetails = mUpload->GetErrorDetails();
        else if (Served() == kHTTP)
            Base::GetErrorDetails(outDetails);
    }
    int GetResponseHeaderCount() override
    {
        switch (Served()) {
        case kUpload:
            return mUpload->GetHeaderCount();
        case kHTTP:
            return Base::GetResponseHeaderCount();
        default:
            return 0;
        }
    }
    void GetResponseHeaderName(int inIndex, GBuffer& outName) override
    {
        if (Served() == kUpload && inIndex >= 0 && inIndex < mUpload->GetHeaderCount())
            outName = mUpload->GetHeaderName(inIndex);
        else if (Served() == kHTTP)
            Base::GetResponseHeaderName(inIndex, outName);
    }
    void GetResponseHeaderValue(int inIndex, GBuffer& outValue) override
    {
        if (Served() == kUpload && inIndex >= 0 && inIndex < mUpload->GetHeaderCount())
            outValue = mUpload->GetHeaderValue(inIndex);
        else if (Served() == kHTTP)
            Base::GetResponseHeaderValue(inIndex, outValue);
    }

protected:
    void ApplyResponseFile() override
    {
        if (Served() == kHTTP)
            Base::ApplyResponseFile();
        else if (Served() == kUpload && !this->mResponseFile.IsEmpty())
            this->CheckResult(mUpload->SetResponseFile(Base::SystemPath(this->mResponseFile)));
    }

    void ApplyConfig() override
    {
        if (Served() == kHTTP) {
            Base::ApplyConfig();
            return;
        }
        if (Served() != kUpload)
            return;
        mUpload->Config(this->mIPVersion);
        mUpload->Config(this->mEncodeURL ? "EncodeURL=true" : "EncodeURL=false");
        mUpload->Config(this->mKeepAlive ? "KeepAlive=true" : "KeepAlive=false");
        mUpload->Config(this->mUseInternalSecurityAPI ? "UseInternalSecurityAPI=true"
                                                      : "UseInternalSecurityAPI=false");
        for (const GBuffer* text :
             {&this->mProtocolsText, &this->mCipherSuitesText, &this->mTempFolderText}) {
            if (!text->IsEmpty())
                mUpload->Config(*text);
        }
        this->ApplyChunking([this](const GBuffer& inText) { mUpload->Config(inText); });
    }

    int32 LastErrorCode() override
    {
        return Served() == kUpload ? mUpload->KitGetLastErrorCode() : Base::LastErrorCode();
    }

private:
    enum Serving { kNothing, kHTTP, kUpload };

    // Clears what the upload component holds of the upload's caller, also when it throws.
    class UploadFields {
    public:
        explicit UploadFields(Upload& ioUpload) : mUpload(ioUpload) {}
        ~UploadFields() { mUpload.ClearRequestFields(); }
        UploadFields(const UploadFields&) = delete;
        UploadFields& operator=(const UploadFields&) = delete;

    private:
        Upload& mUpload;
    };

    // The component of the current (or last) request.
    Serving Served() const
    {
        const int32 operation = this->mCurrentOperation;
        if (operation == Base::kPost)
            return kUpload;
        return operation >= Base::kPut && operation <= Base::kDelete ? kHTTP : kNothing;
    }

    void AttachUploadProgressor(GProgressor* ioProgressor)
    {
        if (ioProgressor == nullptr) {
            mUpload->SetProgressor(nullptr, 0);
            return;
        }
        const int64 base = ioProgressor->GetValue();
        if (ioProgressor->GetMaximum() == -1)
            ioProgressor->SetMaximum(std::numeric_limits<int64>::max());
        mUpload->SetProgressor(ioProgressor, base);
    }

    std::unique_ptr<Upload> mUpload;
    // The request that the last interrupt ended (kNone when there was none).
    std::atomic<int32> mInterruptedOperation{Base::kNone};
};
