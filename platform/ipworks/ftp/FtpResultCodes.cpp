/*
 * Translates Boost.System errors from the socket and resolver code into the FTP component's result
 * codes. A few named Asio errors are checked first; after that, system-category errno values are
 * looked up in a fixed table.
 */
#include "platform/ipworks/ftp/FtpResultCodes.h"

#include <boost/asio/error.hpp>

#include <cerrno>

namespace IPWorksKit {

namespace {

struct ErrnoCode {
    int errnoValue;
    int code;
};

// Linux errno values and the Windows Sockets numbers of the same failures.
constexpr ErrnoCode kSocketCodes[] = {
    {EINTR, 10004},         {EBADF, 10009},        {EACCES, 10013},          {EFAULT, 10014},
    {EINVAL, 10022},        {EMFILE, 10024},       {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},
    {EALREADY, 10037},      {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},     {ENETUNREACH, 10051},     {ENETRESET, 10052},
    {ECONNABORTED, 10053},  {ECONNRESET, 10054},   {ENOBUFS, 10055},         {EISCONN, 10056},
    {ENOTCONN, 10057},      {ESHUTDOWN, 10058},    {EPIPE, 10058},           {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},     {ECONNREFUSED, 10061}, {ELOOP, 10062},           {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},     {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066},       {EUSERS, 10068},
    {EDQUOT, 10069},        {ESTALE, 10070},       {EREMOTE, 10071},
};

}  // namespace

int FtpCodeOfError(const boost::system::error_code& inError)
{
    namespace error = boost::asio::error;
    // Named Asio errors are matched first and mapped to fixed codes, before the errno table is
    // tried.
    if (inError == error::host_not_found)
        return FtpCode::kHostNotFound;
    if (inError == error::host_not_found_try_again)
        return 11002;
    if (inError == error::no_recovery)
        return 11003;
    if (inError == error::no_data)
        return 11004;
    if (inError == error::eof)
        return FtpCode::kConnectionDropped;
    if (inError.category() == boost::system::system_category()) {
        // A linear search in which the first match wins; EPIPE and ESHUTDOWN both give 10058.
        for (const ErrnoCode& entry : kSocketCodes) {
            if (entry.errnoValue == inError.value())
                return entry.code;
        }
    }
    // Anything else, such as a system error that is not in the table like ENOENT, becomes
    // kCommunication.
    return FtpCode::kCommunication;
}

}  // namespace IPWorksKit
