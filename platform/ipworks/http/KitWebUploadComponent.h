#pragma once

#include "platform/ipworks/http/KitHTTPExchange.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace IPWorksKit {

// The kit's WebUpload component: a POST of a multipart/form-data body of form fields and files
// to its URL, the files streamed from disk (IPWorksNumbers.h, WebUploadNumbers, gives its numbers).
// It follows no redirect. Reset clears the fields, the files and what describes the request.
class WebUploadComponent : public HTTPExchangeComponent {
public:
    explicit WebUploadComponent(const ComponentSetup& inSetup);
    ~WebUploadComponent() override;

    static const ComponentTable<WebUploadComponent>& Table();

private:
    int Upload();
    int Reset();
    Outcome OnRequestProgress(int inPercent) override;

    std::vector<std::pair<std::string, std::string>> mFields;
    std::vector<std::pair<std::string, std::string>> mFiles;  // part name, local path
    int mLastPercent = -1;
    int64_t mProperty56 = 0;
};

}  // namespace IPWorksKit
