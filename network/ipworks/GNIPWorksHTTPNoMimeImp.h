#pragma once

#include "network/ipworks/GNIPWorksHTTPImp.h"

// The HTTP client whose Post sends a plain body (the body, the form fields, or the first file).
template <class HTTP>
class GNIPWorksHTTPNoMimeImp : public GNIPWorksHTTPImp<HTTP> {
public:
    using GNIPWorksHTTPImp<HTTP>::GNIPWorksHTTPImp;

    // An HTTP error status returns normally: the body is in the response and the status readable.
    void Post(GBuffer& outResponse, GProgressor* ioProgressor) override
    {
        this->mCurrentOperation = this->kPost;
        this->mComponent->ClearErrorDetails();
        this->PrepareBody();
        typename GNIPWorksHTTPImp<HTTP>::RequestFields fields(*this->mComponent);
        this->ResponseTarget(outResponse);
        this->AttachProgressor(ioProgressor);
        const int result = this->mComponent->Post(this->mRequestURL);
        this->StatusStep(result, outResponse);
        if (result != IPWorks::HTTPResult::kHTTPStatus)
            this->CheckResult(result);
        this->Finish(true);
    }
};
