#pragma once

#include <string>
#include <vector>

namespace IPWorksKit {

// One record of an answer: its fields in wire order, as texts (addresses, names, decimal numbers)
// or raw bytes (the strings of a TXT record, the data of types not listed below).
//   A, AAAA: address | NS, CNAME, PTR: name | MX: preference, exchange | TXT: one field per string
//   SRV: priority, weight, port, target | SOA: primary, mailbox, serial, refresh, retry, expire, minimum
using DNSRecord = std::vector<std::string>;

struct DNSQuestion {
    std::string name;
    int type = 1;
    std::string server;  // an IP address; empty: the system's name servers
    int port = 53;
    int timeoutMilliseconds = 10000;
};

// Asks the name servers through c-ares and fills outRecords with the answer's records of the asked
// type (every record for type 255). A name that does not exist, or has no record of the type,
// gives no records and 0. Returns 0, or a socket code with outError.
int QueryRecords(const DNSQuestion& inQuestion, std::vector<DNSRecord>& outRecords, std::string& outError);

// The records of one DNS answer message (exposed for the tests); false when it is malformed.
bool ParseAnswerRecords(const unsigned char* inMessage, int inLength, int inType,
                        std::vector<DNSRecord>& outRecords);

}  // namespace IPWorksKit
