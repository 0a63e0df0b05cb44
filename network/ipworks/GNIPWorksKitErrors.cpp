#include "network/ipworks/GNIPWorksComponentBase.h"

#include "network/GNException.h"

namespace {

// Kit codes first..last give the network ids firstID, firstID + 1, ... in order.
struct KitCodeRange {
    int32 first;
    int32 last;
    int32 firstID;
};

struct FamilyTable {
    int32 family;
    const KitCodeRange* ranges;
    int count;
};

constexpr KitCodeRange kDNSCodes[] = {
    {100, 100, 10111222},
    {220, 225, 10111223},
};

constexpr KitCodeRange kUDPCodes[] = {
    {104, 104, 10111229}, {106, 106, 10111230}, {107, 107, 10111122}, {109, 109, 10111123},
    {112, 112, 10111231}, {113, 113, 10111232}, {114, 114, 10111233}, {115, 115, 10111234},
    {116, 116, 10111235}, {117, 117, 10111236}, {118, 118, 10111237}, {119, 119, 10111238},
    {434, 434, 10111189},
};

constexpr KitCodeRange kOAuthCodes[] = {
    {169, 169, 10111209},
    {801, 812, 10111210},
};

constexpr KitCodeRange kHTTPCodes[] = {
    {118, 118, 10111105}, {143, 143, 10111141}, {151, 151, 10111145},
    {152, 152, 10111021}, {153, 153, 10111107}, {155, 155, 10111117},
    {156, 156, 10111143}, {301, 301, 10111016}, {302, 302, 10111119},
};

constexpr KitCodeRange kConnectionCodes[] = {
    {100, 100, 10111118},   {101, 101, 10111109},   {102, 102, 10111208},   {104, 104, 10111120},
    {106, 106, 10111121},   {107, 107, 10111122},   {112, 112, 10111124},   {116, 116, 10111125},
    {117, 117, 10111126},   {135, 135, 10111062},   {201, 201, 10111010},   {211, 211, 10111127},
    {212, 212, 10111128},   {213, 213, 10111129},   {301, 301, 10111010},   {303, 303, 10111188},
    {434, 434, 10111189},   {1105, 1105, 10111130}, {1117, 1117, 10111131}, {1119, 1119, 10111122},
    {1120, 1120, 10111132},
};

// 277 to 279 are not security codes.
constexpr KitCodeRange kSecurityCodes[] = {
    {270, 276, 10111191},
    {280, 284, 10111198},
};

constexpr KitCodeRange kSocketCodes[] = {
    {10004, 10004, 10111116}, {10009, 10009, 10111133}, {10013, 10013, 10111052}, {10014, 10014, 10111005},
    {10022, 10022, 10111030}, {10024, 10024, 10111061}, {10035, 10071, 10111062}, {10091, 10091, 10111144},
    {10092, 10092, 10111099}, {10093, 10093, 10111100}, {11001, 11004, 10111101},
};

template <int N>
constexpr FamilyTable Table(int32 inFamily, const KitCodeRange (&inRanges)[N])
{
    return FamilyTable{inFamily, inRanges, N};
}

// In the order in which the families are asked.
constexpr FamilyTable kFamilies[] = {
    Table(GNIPWorksComponentBase::kDNSFamily, kDNSCodes),
    Table(GNIPWorksComponentBase::kUDPFamily, kUDPCodes),
    Table(GNIPWorksComponentBase::kOAuthFamily, kOAuthCodes),
    Table(GNIPWorksComponentBase::kHTTPFamily, kHTTPCodes),
    Table(GNIPWorksComponentBase::kConnectionFamily, kConnectionCodes),
    Table(GNIPWorksComponentBase::kSecurityFamily, kSecurityCodes),
    Table(GNIPWorksComponentBase::kSocketFamily, kSocketCodes),
};

}  // namespace

int32 GNIPWorksComponentBase::MapKitError(int32 inKitCode, int32 inFamilies)
{
    for (const FamilyTable& table : kFamilies) {
        if ((inFamilies & table.family) == 0)
            continue;
        for (int i = 0; i < table.count; ++i) {
            const KitCodeRange& range = table.ranges[i];
            if (inKitCode >= range.first && inKitCode <= range.last)
                return range.firstID + (inKitCode - range.first);
        }
    }
    return GNException::kGeneralID;
}
