/*
 * Exposes a DNS lookup as a component. The setters check the port, server, record type and
 * time-out and store them in mQuestion. Query hands mQuestion to QueryRecords and keeps the answer
 * in mRecords. RecordIndex and RecordFieldValue then read that answer one field at a time. Each
 * Query clears the previous records and sets the index back to 0 before any check, so a failed
 * query leaves nothing to read.
 */
#include "platform/ipworks/dns/KitDNSComponent.h"

#include "platform/ipworks/KitBoundedValue.h"
#include "platform/ipworks/KitSocketErrors.h"

#include <boost/asio/ip/address.hpp>

namespace IPWorksKit {

namespace {

// Kit codes of the DNS family.
enum : int {
    kInvalidRecordIndex = 220,
    kInvalidFieldIndex = 221,
    kCannotParseAddress = 225,
};

}  // namespace

DNSComponent::DNSComponent(const ComponentSetup& inSetup) : Component(inSetup) {}

DNSComponent::~DNSComponent() = default;

const ComponentTable<DNSComponent>& DNSComponent::Table()
{
    using C = DNSComponent;
    namespace P = IPWorks::DNSNumbers::Property;
    namespace M = IPWorks::DNSNumbers::Method;
    static const ComponentTable<C> sTable(
        {
            IntProperty<C>(P::kDNSPort, &C::SetDNSPort, &C::GetDNSPort),
            TextProperty<C>(P::kDNSServer, &C::SetDNSServer, [](C& c) { return c.GetDNSServer(); }),
            IntProperty<C>(P::kQueryType, &C::SetQueryType, &C::GetQueryType),
            IntProperty<C>(P::kRecordCount, nullptr, &C::GetRecordCount),
            IntProperty<C>(P::kRecordIndex, &C::SetRecordIndex, &C::GetRecordIndex),
            PropertyEntry<C>{P::kRecordFieldValue, IPWorks::ValueKind::kBytes, nullptr,
                             [](C& c, int inField) {
                                 // A bytes-kind property with no setter: the lambda's int is the
                                 // field index, which goes straight to GetRecordFieldValue.
                                 return PropertyValue{c.GetRecordFieldValue(inField), 0};
                             }},
            IntProperty<C>(P::kTimeout, &C::SetTimeout, &C::GetTimeout),
        },
        {
            {M::kQuery, [](C& c, MethodCall& call) { return c.Query(call.Text(0)); }},
        });
    return sTable;
}

int DNSComponent::SetDNSPort(int inPort)
{
    return SetBounded(*this, mQuestion.port, inPort, 1, 65535, "port");
}

int DNSComponent::SetDNSServer(const std::string& inServer)
{
    boost::system::error_code error;
    // An empty text skips the check and is stored, which clears the server. Any other text must
    // parse as an IPv4 or IPv6 address.
    if (!inServer.empty())
        boost::asio::ip::make_address(inServer, error);
    if (error)
        return Fail(kCannotParseAddress, "DNS: \"" + inServer + "\" is not an IP address");
    mQuestion.server = inServer;
    return Succeed();
}

int DNSComponent::SetQueryType(int inType)
{
    return SetBounded(*this, mQuestion.type, inType, 1, 65535, "record type");
}

int DNSComponent::SetRecordIndex(int inIndex)
{
    // The valid range is 0 to RecordCount - 1, so with no records every index fails, even 0.
    if (inIndex < 0 || inIndex >= GetRecordCount())
        return Fail(kInvalidRecordIndex, "DNS: no record " + std::to_string(inIndex) + " in an answer of "
                                             + std::to_string(GetRecordCount()));
    mRecordIndex = inIndex;
    return Succeed();
}

std::string DNSComponent::GetRecordFieldValue(int inField)
{
    // The index is 0 after each query, so with an empty answer it equals RecordCount and the read
    // fails here.
    if (mRecordIndex >= GetRecordCount()) {
        Fail(kInvalidRecordIndex, "DNS: there is no record to read");
        return std::string();
    }
    const DNSRecord& record = mRecords[static_cast<std::size_t>(mRecordIndex)];
    if (inField < 0 || inField >= static_cast<int>(record.size())) {
        Fail(kInvalidFieldIndex, "DNS: the record has no field " + std::to_string(inField));
        return std::string();
    }
    return record[static_cast<std::size_t>(inField)];
}

int DNSComponent::SetTimeout(int inSeconds)
{
    int seconds = 0;
    // The value is bounded into a local, and mQuestion is written only on IPWORKS_OK; for example,
    // 30 seconds is stored as 30000 milliseconds.
    const int result = SetBounded(*this, seconds, inSeconds, 1, 600, "time-out");
    if (result == IPWORKS_OK)
        mQuestion.timeoutMilliseconds = seconds * 1000;
    return result;
}

int DNSComponent::Query(const std::string& inName)
{
    mRecords.clear();
    mRecordIndex = 0;
    if (inName.empty())
        return Fail(kHostNotFound, "DNS: no name to look up");
    mQuestion.name = inName;
    std::string error;
    const int result = QueryRecords(mQuestion, mRecords, error);
    // QueryRecords gives 0 on success; any other result becomes the failure code, with its error
    // text.
    return result == 0 ? Succeed() : Fail(result, error);
}

}  // namespace IPWorksKit
