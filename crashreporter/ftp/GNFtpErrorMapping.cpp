#include "crashreporter/ftp/GNFtpErrorMapping.h"

namespace {

constexpr int32 kGeneralID = 10111001;
constexpr int32 kInterruptedID = 10111172;
constexpr int32 kProtocolID = 10111110;

struct FixedCode {
    int32 code;
    int32 id;
};

constexpr FixedCode kFixedCodes[] = {
    {100, 10111118},   {101, 10111109},   {102, 10111003},   {104, 10111120},   {105, 10111001},
    {106, 10111121},   {107, 10111122},   {109, 10111123},   {112, 10111124},   {116, 10111125},
    {117, 10111126},   {118, 10111105},   {135, 10111062},   {142, 10111111},   {143, 10111106},
    {144, 10111134},   {145, 10111142},   {146, 10111112},   {147, 10111113},   {148, 10111190},
    {201, 10111010},   {211, 10111127},   {212, 10111128},   {213, 10111129},   {301, 10111135},
    {302, 10111023},   {303, 10111188},   {311, 10111114},   {312, 10111115},   {443, 10111189},
    {1105, 10111130},  {1117, 10111131},  {1119, 10111122},  {1120, 10111132},  {10004, 10111116},
    {10009, 10111133}, {10013, 10111052}, {10014, 10111005}, {10022, 10111030}, {10024, 10111061},
    {10091, 10111001}, {10092, 10111099}, {10093, 10111100},
};

// The message of an unknown code, by operation (connect, log on, binary mode, write, read).
constexpr int32 kOperationIDs[] = {10111004, 10111026, 10111057, 10111035, 10111006};

int32 OperationDefault(int32 inOperation)
{
    return inOperation >= 1 && inOperation <= 5 ? kOperationIDs[inOperation - 1] : kGeneralID;
}

// The id for an error reply, from its three-digit code at the start of the kit's text.
int32 MapReply(GBuffer inText, const std::function<bool()>& inPassive)
{
    inText.ReplaceAll(0, GBuffer("FTP protocol error: "), GBuffer());
    const GBuffer reply(inText, 0, 3);
    if (reply == GBuffer("550") || reply == GBuffer("450"))
        return 10111027;
    if (reply == GBuffer("530"))
        return 10111026;
    if (reply == GBuffer("425") && inPassive())
        return 10111174;
    if (reply == GBuffer("500") || reply == GBuffer("502"))
        return 10111031;
    if (reply == GBuffer("553"))
        return 10111052;
    if (reply == GBuffer("554"))
        return 10111203;
    return kProtocolID;
}

}  // namespace

int32 GNFtpMapResult(int32 inCode, int32 inOperation, bool inInterrupted,
                     const std::function<GBuffer()>& inLastError, const std::function<bool()>& inPassive)
{
    if (inInterrupted)
        return kInterruptedID;
    if (inCode == kFtpProtocolErrorCode)
        return MapReply(inLastError(), inPassive);
    for (const FixedCode& entry : kFixedCodes) {
        if (entry.code == inCode)
            return entry.id;
    }
    if (inCode >= 10035 && inCode <= 10071)
        return 10111062 + (inCode - 10035);
    if (inCode >= 11001 && inCode <= 11004)
        return 10111101 + (inCode - 11001);
    return OperationDefault(inOperation);
}

bool GNFtpIsRetriable(int32 inCode, bool inInterrupted)
{
    if (inCode == 0 || inInterrupted)
        return false;
    for (int32 refused : {118, 142, 144, 145, 302}) {
        if (inCode == refused)
            return false;
    }
    return true;
}
