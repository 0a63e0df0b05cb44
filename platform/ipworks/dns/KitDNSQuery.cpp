/*
 * Runs one DNS query through c-ares and turns the wire-format answer into lists of text fields.
 * QueryRecords sets up a private channel, starts ares_query with QueryDone as the callback, and
 * drives the channel's sockets with poll in WaitForAnswer until the callback has run or the
 * deadline passes. The callback leaves its result in a stack QueryState that is shared with the
 * waiting loop. A successful answer then goes through ParseAnswerRecords, which walks the header,
 * questions and answers and hands each matching record to ReadFields. Errors from c-ares are
 * mapped to the kit's socket codes by StatusCode.
 */
#include "platform/ipworks/dns/KitDNSQuery.h"

#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/KitHostNames.h"
#include "platform/ipworks/KitSocketErrors.h"

#include <ares.h>
#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>

namespace IPWorksKit {

namespace {

using Clock = std::chrono::steady_clock;

// The IN class. Answers of any other class are skipped by ParseAnswerRecords.
constexpr int kClassInternet = 1;
// The query type that asks for every record, so ParseAnswerRecords keeps answers of any type.
constexpr int kTypeAny = 255;

// Written only by QueryDone and read by the loop in WaitForAnswer and by QueryRecords. done stays
// false until c-ares has reported on the query.
struct QueryState {
    bool done = false;
    int status = ARES_SUCCESS;
    std::string answer;
};

// The ares_query callback. The answer bytes are copied into the state so that they outlive the
// call, and status keeps whatever c-ares reported, including cancellation.
void QueryDone(void* inState, int inStatus, int, unsigned char* inAnswer, int inLength)
{
    auto* state = static_cast<QueryState*>(inState);
    state->done = true;
    state->status = inStatus;
    if (inAnswer != nullptr && inLength > 0)
        state->answer.assign(reinterpret_cast<const char*>(inAnswer), static_cast<std::size_t>(inLength));
}

// Maps a failed c-ares status to a kit code. ARES_ENODATA and ARES_ENOTFOUND never reach here,
// because QueryRecords treats them as an empty answer first. Every status that is not listed, such
// as a refusal, gives kNoRecovery.
int StatusCode(int inStatus)
{
    switch (inStatus) {
    case ARES_ESERVFAIL:
        return kTryAgain;
    case ARES_ETIMEOUT:
    case ARES_ECANCELLED:
        return kTimedOut;
    case ARES_ECONNREFUSED:
        return SocketErrorCode(ECONNREFUSED);
    case ARES_EBADNAME:
        return kHostNotFound;
    case ARES_ENOMEM:
        return IPWORKS_ERROR_INTERNAL;
    default:
        return kNoRecovery;
    }
}

// Reads inCount bytes as a big-endian unsigned number. For example, bytes 0x01 0x02 give 258.
// Callers pass 2 or 4, which always fits in 32 bits.
std::uint32_t Number(const unsigned char* inBytes, int inCount)
{
    std::uint32_t value = 0;
    for (int i = 0; i < inCount; ++i)
        value = value << 8 | inBytes[i];
    return value;
}

// Reads a (possibly compressed) name at inAt; false when it does not fit the message.
bool ReadName(const unsigned char* inAt, const unsigned char* inMessage, int inLength, std::string& outName,
              long& outEncodedLength)
{
    // ares_expand_name allocates the text and reports in outEncodedLength how many bytes the name
    // takes at inAt. A compression pointer counts as 2 bytes no matter how long the name it points
    // to is. The text is released with ares_free_string once it has been copied.
    char* name = nullptr;
    if (ares_expand_name(inAt, inMessage, inLength, &name, &outEncodedLength) != ARES_SUCCESS)
        return false;
    outName = name;
    ares_free_string(name);
    return true;
}

bool ReadNameField(const unsigned char* inAt, const unsigned char* inEnd, const unsigned char* inMessage,
                   int inLength, DNSRecord& ioRecord)
{
    std::string name;
    long used = 0;
    // The name may lie anywhere in the message through compression, but its encoded bytes must end
    // inside this record's data.
    if (!ReadName(inAt, inMessage, inLength, name, used) || inAt + used > inEnd)
        return false;
    ioRecord.push_back(name);
    return true;
}

bool ReadFields(int inType, const unsigned char* inData, int inSize, const unsigned char* inMessage,
                int inLength, DNSRecord& outRecord)
{
    const unsigned char* end = inData + inSize;
    // Large enough for either address family, since INET6_ADDRSTRLEN also covers IPv4 text.
    char text[INET6_ADDRSTRLEN] = {};
    switch (inType) {
    case 1:   // A
    case 28:  // AAAA
        // An address record must be exactly 4 bytes for A or 16 bytes for AAAA. Any other size
        // makes the whole answer malformed.
        if (inSize != (inType == 1 ? 4 : 16))
            return false;
        inet_ntop(inType == 1 ? AF_INET : AF_INET6, inData, text, sizeof(text));
        outRecord.push_back(text);
        return true;
    case 2:   // NS
    case 5:   // CNAME
    case 12:  // PTR
        return ReadNameField(inData, end, inMessage, inLength, outRecord);
    case 15:  // MX
        // A 2-byte preference plus at least 1 byte of name. An empty name is still 1 byte, the
        // root label.
        if (inSize < 3)
            return false;
        outRecord.push_back(std::to_string(Number(inData, 2)));
        return ReadNameField(inData + 2, end, inMessage, inLength, outRecord);
    case 16:  // TXT
        // Each string is a length byte followed by that many bytes. For example, data 03 'a' 'b'
        // 'c' 00 gives the fields "abc" and "". Empty data gives no fields.
        for (const unsigned char* at = inData; at < end; at += 1 + *at) {
            if (at + 1 + *at > end)
                return false;
            outRecord.emplace_back(reinterpret_cast<const char*>(at + 1), *at);
        }
        return true;
    case 33:  // SRV
        // Three 2-byte numbers (priority, weight, port) plus at least 1 byte of target name.
        if (inSize < 7)
            return false;
        for (int i = 0; i < 3; ++i)
            outRecord.push_back(std::to_string(Number(inData + 2 * i, 2)));
        return ReadNameField(inData + 6, end, inMessage, inLength, outRecord);
    case 6: {  // SOA
        const unsigned char* at = inData;
        for (int i = 0; i < 2; ++i) {
            std::string name;
            long used = 0;
            if (!ReadName(at, inMessage, inLength, name, used) || at + used > end)
                return false;
            outRecord.push_back(name);
            at += used;
        }
        // After the two names, exactly five 4-byte numbers must remain: 20 bytes, no more and no
        // less.
        if (end - at != 20)
            return false;
        for (int i = 0; i < 5; ++i)
            outRecord.push_back(std::to_string(Number(at + 4 * i, 4)));
        return true;
    }
    default:
        // An unlisted type keeps its data as one raw field.
        outRecord.emplace_back(reinterpret_cast<const char*>(inData), static_cast<std::size_t>(inSize));
        return true;
    }
}

void InitializeLibrary()
{
    // Initialises c-ares once per process, however many threads query at the same time.
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

std::string ServerList(const std::string& inServer, int inPort)
{
    const std::string port = ":" + std::to_string(inPort);
    // A server that contains ':' is taken as an IPv6 literal and put in brackets so that the port
    // can follow. Any other server gets ":port" appended directly.
    return inServer.find(':') != std::string::npos ? "[" + inServer + "]" + port : inServer + port;
}

// Drives the channel until the query is done or the deadline passes (then it is cancelled).
void WaitForAnswer(ares_channel inChannel, const QueryState& inState, Clock::time_point inDeadline)
{
    while (!inState.done) {
        const auto left = inDeadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            // ares_cancel ends the pending query by calling QueryDone with ARES_ECANCELLED. That
            // sets done, so the break and the loop's own check agree, and the caller reports a
            // time-out through StatusCode.
            ares_cancel(inChannel);
            break;
        }
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        // The mask tells, for each slot in sockets, whether c-ares wants to read from it, write to
        // it, or neither. Slots with neither are left out of poll.
        const int mask = ares_getsock(inChannel, sockets, ARES_GETSOCK_MAXNUM);
        std::vector<pollfd> waits;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(mask, i))
                events |= POLLIN;
            if (ARES_GETSOCK_WRITABLE(mask, i))
                events |= POLLOUT;
            if (events != 0)
                waits.push_back(pollfd{sockets[i], events, 0});
        }
        const auto leftMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        timeval limit{static_cast<time_t>(leftMicroseconds / 1000000),
                      static_cast<suseconds_t>(leftMicroseconds % 1000000)};
        timeval next{};
        // ares_timeout returns the smaller of the time left and c-ares' own next retry time, so
        // poll wakes up in time for a retransmission.
        const timeval* wait = ares_timeout(inChannel, &limit, &next);
        // Microseconds are rounded up to whole milliseconds. For example, 1500 µs gives 2 ms, so
        // poll does not wake just before the retry is due and spin.
        const int milliseconds = static_cast<int>(wait->tv_sec * 1000 + (wait->tv_usec + 999) / 1000);
        const int ready = poll(waits.data(), waits.size(), milliseconds);
        // Only a real poll failure ends the wait. An interrupted poll is treated like a poll that
        // timed out.
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0) {
            // With no socket ready, this call lets c-ares expire timed-out tries and send the next
            // ones.
            ares_process_fd(inChannel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // time-outs
            continue;
        }
        for (const pollfd& entry : waits) {
            if (entry.revents == 0)
                continue;
            // Errors and hang-ups are passed as readable so that c-ares reads the socket and sees
            // the failure itself.
            const bool readable = (entry.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
            ares_process_fd(inChannel, readable ? entry.fd : ARES_SOCKET_BAD,
                            (entry.revents & POLLOUT) != 0 ? entry.fd : ARES_SOCKET_BAD);
        }
    }
}

}  // namespace

// Only the answer section is read, so authority and additional records are ignored. Every failed
// bounds check returns false, and outRecords is cleared first.
bool ParseAnswerRecords(const unsigned char* inMessage, int inLength, int inType,
                        std::vector<DNSRecord>& outRecords)
{
    outRecords.clear();
    constexpr int kHeaderSize = 12;
    if (inLength < kHeaderSize)
        return false;
    // QDCOUNT is at offset 4 and ANCOUNT at offset 6 of the 12-byte header.
    const int questions = static_cast<int>(Number(inMessage + 4, 2));
    const int answers = static_cast<int>(Number(inMessage + 6, 2));
    const unsigned char* at = inMessage + kHeaderSize;
    const unsigned char* end = inMessage + inLength;
    std::string name;
    long used = 0;
    for (int i = 0; i < questions; ++i) {
        // Each question is a name followed by 4 bytes of type and class, which are skipped.
        if (!ReadName(at, inMessage, inLength, name, used) || end - at < used + 4)
            return false;
        at += used + 4;
    }
    for (int i = 0; i < answers; ++i) {
        // Each answer is a name followed by type (2 bytes), class (2), TTL (4) and data length
        // (2). That is why 10 bytes must follow the name.
        if (!ReadName(at, inMessage, inLength, name, used) || end - at < used + 10)
            return false;
        at += used;
        const int type = static_cast<int>(Number(at, 2));
        const int recordClass = static_cast<int>(Number(at + 2, 2));
        const int size = static_cast<int>(Number(at + 8, 2));
        at += 10;
        if (end - at < size)
            return false;
        // Records of other types are skipped but still stepped over. For example, an answer that
        // holds a CNAME and then an A record yields only the A record for type 1, and both records
        // for type 255.
        if (recordClass == kClassInternet && (type == inType || inType == kTypeAny)) {
            DNSRecord record;
            if (!ReadFields(type, at, size, inMessage, inLength, record))
                return false;
            outRecords.push_back(std::move(record));
        }
        at += size;
    }
    return true;
}

// Returns 0 when the name is rejected as invalid, does not exist, or has no records of the type.
// In each of those cases outRecords is empty and outError is not set.
int QueryRecords(const DNSQuestion& inQuestion, std::vector<DNSRecord>& outRecords, std::string& outError)
{
    outRecords.clear();
    if (IsInvalidDomainName(inQuestion.name))
        return 0;
    InitializeLibrary();
    ares_options options{};
    options.flags = ARES_FLAG_NOCHECKRESP;  // report a server's refusal instead of retrying it
    // ARES_OPT_TIMEOUTMS reads this value in milliseconds. For example, a 10000 ms limit gives
    // 3333 ms for the first try, and the second try takes 6666 ms, so both end within the limit.
    // The floor of 1 ms keeps very small limits usable.
    options.timeout = std::max(1, inQuestion.timeoutMilliseconds / 3);
    options.tries = 2;  // the second try waits twice as long: both fit the time-out
    ares_channel channel = nullptr;
    int status = ares_init_options(&channel, &options, ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES);
    if (status != ARES_SUCCESS) {
        outError = std::string("DNS: cannot start the resolver: ") + ares_strerror(status);
        return IPWORKS_ERROR_INTERNAL;
    }
    // Destroys the channel on every return path below.
    std::unique_ptr<ares_channeldata, decltype(&ares_destroy)> holder(channel, &ares_destroy);
    if (!inQuestion.server.empty()) {
        status = ares_set_servers_ports_csv(channel, ServerList(inQuestion.server, inQuestion.port).c_str());
        if (status != ARES_SUCCESS) {
            outError =
                std::string("DNS: cannot use the server ") + inQuestion.server + ": " + ares_strerror(status);
            return IPWORKS_ERROR_INVALID_VALUE;
        }
    }
    QueryState state;
    ares_query(channel, inQuestion.name.c_str(), kClassInternet, inQuestion.type, &QueryDone, &state);
    WaitForAnswer(channel, state, Clock::now() + std::chrono::milliseconds(inQuestion.timeoutMilliseconds));
    // Reached only when the wait loop stopped on a poll failure before any callback ran.
    if (!state.done) {
        outError = "DNS: the resolver stopped waiting for " + inQuestion.name;
        return kTimedOut;
    }
    if (state.status == ARES_ENODATA || state.status == ARES_ENOTFOUND)
        return 0;
    if (state.status != ARES_SUCCESS) {
        outError = "DNS: query for " + inQuestion.name + " failed: " + ares_strerror(state.status);
        return StatusCode(state.status);
    }
    if (!ParseAnswerRecords(reinterpret_cast<const unsigned char*>(state.answer.data()),
                            static_cast<int>(state.answer.size()), inQuestion.type, outRecords)) {
        outError = "DNS: the answer for " + inQuestion.name + " is malformed";
        return kNoRecovery;
    }
    return 0;
}

}  // namespace IPWorksKit
