#include "network/webservice/ServiceAnswerStatus.h"

bool IsServiceAnswerStatus(int inCode)
{
    constexpr int kPartialContent = 206;
    return inCode >= 200 && inCode <= 299 && inCode != kPartialContent;
}

bool IsRedirect(int inCode)
{
    return inCode >= 300 && inCode <= 399;
}

bool IsGatewayFailure(int inCode)
{
    return inCode == 502 || inCode == 503 || inCode == 504;
}
