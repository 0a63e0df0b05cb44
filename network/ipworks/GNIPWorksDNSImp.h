#pragma once

#include "network/GNDNSImp.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "platform/ipworks/IPWorksNumbers.h"

// DNS look-ups over the kit's DNS component (T: IPWorks::DNS, or a test binding), which lives as
// long as the object: Lookup asks for the name's records of the kit's type 5 and returns the first
// field of the first record, as the kit gives its bytes.
template <class T>
class GNIPWorksDNSImp : public GNDNSImp, public GNIPWorksComponent<T> {
public:
    static constexpr int32 kQueryType = 5;
    static constexpr int32 kFamilies = GNIPWorksComponentBase::kDNSFamily | GNIPWorksComponentBase::kUDPFamily
                                       | GNIPWorksComponentBase::kSecurityFamily
                                       | GNIPWorksComponentBase::kSocketFamily;

    GBuffer Lookup(const GBuffer& inName) override
    {
        namespace DNS = IPWorks::DNSNumbers;
        this->KitSetInt(DNS::Property::kQueryType, kQueryType);
        if (this->KitDo(DNS::Method::kQuery, {inName}) != 0)
            throw GNException(this->MapKitError(this->KitGetLastErrorCode(), kFamilies));
        if (this->KitGetInt(DNS::Property::kRecordCount) <= 0)
            throw GNException(GNErrorID::kDNSNoRecordsFound);
        this->KitSetInt(DNS::Property::kRecordIndex, 0);
        return this->KitGetBytes(DNS::Property::kRecordFieldValue, 0);
    }
};
