/*
 * Translates POSIX errno values and Boost error codes into the Windows Sockets numbers the kit
 * reports. errno values go through a fixed table. Boost codes of the system or generic category
 * carry an errno and take the same path, while resolver codes map to the 11001 to 11004 codes.
 */
#include "platform/ipworks/KitSocketErrors.h"

#include "platform/ipworks/IPWorks.h"

#include <boost/asio/error.hpp>

#include <cerrno>
#include <utility>

namespace IPWorksKit {

namespace {

// Pairs of errno value and kit code, searched in order; some codes appear for more than one errno,
// such as EACCES and EPERM.
constexpr std::pair<int, int> kErrnoCodes[] = {
    {EINTR, 10004},           {EBADF, 10009},         {EACCES, 10013},       {EPERM, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},        {EMFILE, 10024},       {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},     {EALREADY, 10037},      {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},     {ENETUNREACH, 10051},
    {ENETRESET, 10052},       {ECONNABORTED, 10053},  {ECONNRESET, 10054},   {EPIPE, 10054},
    {ENOBUFS, 10055},         {EISCONN, 10056},       {ENOTCONN, 10057},     {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},     {ECONNREFUSED, 10061}, {ELOOP, 10062},
    {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},     {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066},
    {EUSERS, 10068},          {EDQUOT, 10069},        {ESTALE, 10070},       {EREMOTE, 10071},
};

}  // namespace

int SocketErrorCode(int inErrno)
{
    // Windows Sockets know one limit of descriptors: the system's is told as the process's.
    if (inErrno == ENFILE)
        inErrno = EMFILE;
    // Linear scan over the table; the first matching pair wins.
    for (const auto& [number, code] : kErrnoCodes) {
        if (number == inErrno)
            return code;
    }
    // Any errno absent from the table, after the ENFILE fold, ends here.
    return IPWORKS_ERROR_INTERNAL;
}

int SocketErrorCode(const boost::system::error_code& inError)
{
    // Values of these two categories are errno numbers.
    if (inError.category() == boost::system::system_category()
        || inError.category() == boost::system::generic_category())
        return SocketErrorCode(inError.value());
    // Boost.Asio's resolver error codes, compared by category and value.
    if (inError == boost::asio::error::host_not_found)
        return kHostNotFound;
    if (inError == boost::asio::error::host_not_found_try_again)
        return kTryAgain;
    if (inError == boost::asio::error::no_recovery)
        return kNoRecovery;
    if (inError == boost::asio::error::no_data)
        return kNoAddress;
    // The stream ended without the protocol's goodbye (end of file, a broken TLS record): the
    // connection was dropped.
    return 10054;
}

std::string SocketErrorText(const std::string& inWhat, const boost::system::error_code& inError)
{
    // The text comes from the error's own category.
    return inWhat + ": " + inError.message();
}

}  // namespace IPWorksKit
