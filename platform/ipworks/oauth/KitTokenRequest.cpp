/*
 * Sends the token request over HTTP with libcurl: FormBody builds the
 * application/x-www-form-urlencoded body from the ordered fields, and PostTokenRequest posts it
 * with the caller's header lines, proxy and timeout and returns the status and body. Collect caps
 * the body that is stored, Progress lets the shared interrupt flag abort the transfer, and CodeOf
 * turns libcurl's result into the component's result codes. An HTTP error status is not a failure
 * here; the reply is returned for the caller to judge.
 */
#include "platform/ipworks/oauth/KitTokenRequest.h"

#include "platform/ipworks/oauth/KitOAuthFailure.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <string>

namespace IPWorksKit::OAuth {

namespace {

// A token answer is a few hundred bytes; a peer that sends more than this is not one.
constexpr std::size_t kLargestTokenAnswer = 1024 * 1024;

// The cap is checked by subtraction so that body size plus chunk cannot overflow; body.size()
// never exceeds the cap, so the subtraction cannot wrap. Example: with 1,048,000 bytes held, 576
// remain, so a 1,000-byte chunk is refused.
std::size_t Collect(char* inBytes, std::size_t inSize, std::size_t inCount, void* ioBody)
{
    std::string& body = *static_cast<std::string*>(ioBody);
    const std::size_t size = inSize * inCount;
    if (size > kLargestTokenAnswer - body.size())
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    body.append(inBytes, size);
    return size;
}

// Polled by libcurl during the transfer; returning 1 once the flag is set aborts it with
// CURLE_ABORTED_BY_CALLBACK, which CodeOf reports as an interrupt.
int Progress(void* inInterrupted, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return *static_cast<const std::atomic<bool>*>(inInterrupted) ? 1 : 0;
}

// Results not listed, including an unsupported protocol, all become the general HTTP error.
int CodeOf(CURLcode inResult)
{
    switch (inResult) {
    case CURLE_COULDNT_CONNECT:
        return kConnectionRefused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kHostNotFound;
    case CURLE_OPERATION_TIMEDOUT:
        return kConnectionTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
        return kCertificateNotValid;
    case CURLE_SSL_CONNECT_ERROR:
        return kHandshakeFailed;
    case CURLE_ABORTED_BY_CALLBACK:
        return kInterrupted;
    default:
        return kHTTPError;
    }
}

}  // namespace

// Keeps letters, digits and "-._~"; every other byte becomes "%" and two uppercase hex digits, so
// a space is "%20", never "+": "a b/c" gives "a%20b%2Fc".
std::string FormEncode(const std::string& inValue)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : inValue) {
        if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

std::string FormBody(const std::vector<std::pair<std::string, std::string>>& inForm)
{
    std::string body;
    // Only values are encoded; names are sent as written.
    for (const auto& field : inForm)
        body += (body.empty() ? "" : "&") + field.first + "=" + FormEncode(field.second);
    return body;
}

TokenReply PostTokenRequest(const TokenRequest& inRequest, const std::atomic<bool>& inInterrupted)
{
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        throw Failure(kHTTPError, "The token request cannot be prepared");
    // The form content type goes first; the caller's lines follow it.
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    for (const std::string& line : inRequest.headerLines)
        headers = curl_slist_append(headers, line.c_str());
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, &curl_slist_free_all);

    // Kept in a local that outlives curl_easy_perform, because CURLOPT_POSTFIELDS uses the buffer
    // without copying it.
    const std::string body = FormBody(inRequest.form);
    TokenReply reply;
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, inRequest.url.c_str());
    // Refuses any other scheme, including one reached through a redirect.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which matters when the call runs on a thread
    // other than the main one.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, inRequest.timeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Progress);
    // The flag is only read in Progress; the cast only satisfies the void* parameter.
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&inInterrupted));
    if (!inRequest.proxy.server.empty()) {
        curl_easy_setopt(handle, CURLOPT_PROXY, inRequest.proxy.server.c_str());
        if (inRequest.proxy.port > 0)
            curl_easy_setopt(handle, CURLOPT_PROXYPORT, static_cast<long>(inRequest.proxy.port));
        if (!inRequest.proxy.user.empty()) {
            curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, inRequest.proxy.user.c_str());
            curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, inRequest.proxy.password.c_str());
            curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        }
    } else {
        // Only the proxy the caller sets is used.
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
    }
    // Blocks until the reply, the timeout, the size cap or an interrupt ends the transfer.
    const CURLcode result = curl_easy_perform(handle);
    // Collect is the only source of a write error here, so it is reported as an oversized answer.
    if (result == CURLE_WRITE_ERROR)
        throw Failure(kProtocolError, "The token answer is larger than "
                                          + std::to_string(kLargestTokenAnswer / 1024) + " KiB");
    if (result != CURLE_OK)
        throw Failure(CodeOf(result), std::string("The token request failed: ") + curl_easy_strerror(result));
    // Read only after a successful transfer; a 4xx or 5xx status is returned with its body for
    // CheckGranted to report.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

}  // namespace IPWorksKit::OAuth
