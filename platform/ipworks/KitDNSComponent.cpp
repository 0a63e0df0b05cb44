/*
 * Implements the DNS component. Its table maps numbered properties to setters that check input
 * before storing it in mQuestion (port, server, record type, time-out), and a Query method that
 * passes the question to QueryRecords. The answer is kept in mRecords, and each record is read
 * field by field through RecordIndex and the indexed RecordFieldValue property. Every Query first
 * empties the records and resets the index, so reads after a failed query find no record.
 */
#include "platform/ipworks/KitDNSComponent.h"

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
    // Built once on first use and shared by every DNS handle.
    static const ComponentTable<C> sTable(
        {
            IntProperty<C>(P::kDNSPort, &C::SetDNSPort, &C::GetDNSPort),
            TextProperty<C>(P::kDNSServer, &C::SetDNSServer, [](C& c) { return c.GetDNSServer(); }),
            IntProperty<C>(P::kQueryType, &C::SetQueryType, &C::GetQueryType),
            IntProperty<C>(P::kRecordCount, nullptr, &C::GetRecordCount),
            IntProperty<C>(P::kRecordIndex, &C::SetRecordIndex, &C::GetRecordIndex),
            PropertyEntry<C>{P::kRecordFieldValue, IPWorks::ValueKind::kBytes, nullptr,
                             [](C& c, int inField) {
                                 // The Get's index picks the field within the record that
                                 // RecordIndex selected.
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
    if (inPort < 1 || inPort > 65535)
        return Fail(IPWORKS_ERROR_INVALID_VALUE, "DNS: invalid port " + std::to_string(inPort));
    mQuestion.port = inPort;
    return Succeed();
}

int DNSComponent::SetDNSServer(const std::string& inServer)
{
    boost::system::error_code error;
    if (!inServer.empty())
        boost::asio::ip::make_address(inServer, error);
    if (error)
        return Fail(kCannotParseAddress, "DNS: \"" + inServer + "\" is not an IP address");
    mQuestion.server = inServer;
    return Succeed();
}

int DNSComponent::SetQueryType(int inType)
{
    if (inType < 1 || inType > 65535)
        return Fail(IPWORKS_ERROR_INVALID_VALUE, "DNS: invalid record type " + std::to_string(inType));
    mQuestion.type = inType;
    return Succeed();
}

int DNSComponent::SetRecordIndex(int inIndex)
{
    // The valid range is 0 to count − 1. With an empty answer (count 0) every index fails, index 0
    // included.
    if (inIndex < 0 || inIndex >= GetRecordCount())
        return Fail(kInvalidRecordIndex, "DNS: no record " + std::to_string(inIndex) + " in an answer of "
                                             + std::to_string(GetRecordCount()));
    mRecordIndex = inIndex;
    return Succeed();
}

std::string DNSComponent::GetRecordFieldValue(int inField)
{
    // Covers the state after an empty or failed Query: mRecordIndex is 0 and the count is 0, so 0
    // >= 0 fails. This Fail stays as the last error even though the facade's Get returns the empty
    // value with IPWORKS_OK.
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
    if (inSeconds < 1 || inSeconds > 600)
        return Fail(IPWORKS_ERROR_INVALID_VALUE, "DNS: invalid time-out " + std::to_string(inSeconds));
    // Stored in milliseconds: 30 seconds becomes 30000. The 600 cap keeps the product well inside
    // int.
    mQuestion.timeoutMilliseconds = inSeconds * 1000;
    return Succeed();
}

int DNSComponent::Query(const std::string& inName)
{
    mRecords.clear();
    mRecordIndex = 0;
    // An empty name fails before any lookup, with the records already cleared.
    if (inName.empty())
        return Fail(kHostNotFound, "DNS: no name to look up");
    mQuestion.name = inName;
    std::string error;
    const int result = QueryRecords(mQuestion, mRecords, error);
    // QueryRecords reports success as 0. Any other code becomes the last error together with its
    // text.
    return result == 0 ? Succeed() : Fail(result, error);
}

}  // namespace IPWorksKit
