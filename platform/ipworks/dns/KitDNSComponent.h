#pragma once

#include "platform/ipworks/KitComponent.h"
#include "platform/ipworks/KitTable.h"
#include "platform/ipworks/dns/KitDNSQuery.h"

#include <string>
#include <vector>

namespace IPWorksKit {

// The DNS component: Query asks the name server (DNSServer and DNSPort, or the system's name
// servers) for the records of QueryType of a name, over c-ares. The answer's records are then
// read one at a time: RecordIndex chooses the record, RecordFieldValue[i] gives its field i
// (KitDNSQuery.h lists the fields of each type). A name without records gives RecordCount 0.
class DNSComponent : public Component {
public:
    explicit DNSComponent(const ComponentSetup& inSetup);
    ~DNSComponent() override;

    static const ComponentTable<DNSComponent>& Table();

    int SetDNSPort(int inPort);
    int SetDNSServer(const std::string& inServer);
    int SetQueryType(int inType);
    int SetRecordIndex(int inIndex);
    std::string GetRecordFieldValue(int inField);
    int SetTimeout(int inSeconds);
    int Query(const std::string& inName);

    int GetDNSPort() const { return mQuestion.port; }
    const std::string& GetDNSServer() const { return mQuestion.server; }
    int GetQueryType() const { return mQuestion.type; }
    int GetRecordCount() const { return static_cast<int>(mRecords.size()); }
    int GetRecordIndex() const { return mRecordIndex; }
    int GetTimeout() const { return mQuestion.timeoutMilliseconds / 1000; }

private:
    DNSQuestion mQuestion;
    std::vector<DNSRecord> mRecords;
    int mRecordIndex = 0;
};

}  // namespace IPWorksKit
