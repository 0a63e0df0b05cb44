#pragma once

#include "httpserver/engine/HeaderMap.h"
#include "httpserver/engine/Response.h"
#include "httpserver/engine/TLSStream.h"

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/streambuf.hpp>

#include <algorithm>
#include <string>

// Writing replies with the CORS and security fields every answer of the local API carries.
namespace ReplyWriter {

inline bool HasField(const SimpleWeb::HeaderMap& headers, const std::string& name)
{
    return headers.find(name) != headers.end();
}

inline void AddFieldIfMissing(SimpleWeb::HeaderMap& headers, const std::string& name,
                              const std::string& value)
{
    if (!HasField(headers, name))
        headers.emplace(name, value);
}

inline bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// A field can never start a new line of the head, whoever supplied its text.
inline SimpleWeb::HeaderMap WithoutLineBreaks(const SimpleWeb::HeaderMap& headers)
{
    SimpleWeb::HeaderMap clean;
    for (const auto& field : headers) {
        std::string name = field.first;
        std::string value = field.second;
        for (std::string* text : {&name, &value})
            text->erase(
                std::remove_if(text->begin(), text->end(), [](char c) { return c == '\r' || c == '\n'; }),
                text->end());
        clean.emplace(std::move(name), std::move(value));
    }
    return clean;
}

// Browsers that reached a TLS server once keep to TLS for it (two years).
constexpr const char* kStrictTransportSecurity = "Strict-Transport-Security";
constexpr const char* kStrictTransportSecurityValue = "max-age=63072000";

template <class Socket>
void AddSecurityFields(SimpleWeb::HeaderMap& headers)
{
    AddFieldIfMissing(headers, "Access-Control-Allow-Origin", "*");
    if (SimpleWeb::is_tls<Socket>::value)
        AddFieldIfMissing(headers, kStrictTransportSecurity, kStrictTransportSecurityValue);
    if (HasField(headers, "Content-Type"))
        AddFieldIfMissing(headers, "X-Content-Type-Options", "nosniff");
    AddFieldIfMissing(headers, "X-Frame-Options", "DENY");
}

// Status line, the caller's fields plus the security fields, length and body.
template <class Socket>
void Write(SimpleWeb::Response<Socket>& response, int status, const std::string& body,
           SimpleWeb::HeaderMap headers)
{
    AddSecurityFields<Socket>(headers);
    const bool clean = std::none_of(headers.begin(), headers.end(), [](const auto& field) {
        return HasLineBreak(field.first) || HasLineBreak(field.second);
    });
    if (clean)
        response.write(status, body, headers);
    else
        response.write(status, body, WithoutLineBreaks(headers));
}

// {"error": text, "status": false} as JSON.
std::string JsonError(const std::string& error);

// True while nothing has been written into the response (or all of it has been sent on).
template <class Socket>
bool NothingWritten(SimpleWeb::Response<Socket>& response)
{
    const auto* buffer = dynamic_cast<const boost::asio::streambuf*>(response.rdbuf());
    return buffer && buffer->size() == 0;
}

template <class Socket>
void WriteJsonError(SimpleWeb::Response<Socket>& response, int status, const std::string& error)
{
    Write<Socket>(response, status, JsonError(error), {{"Content-Type", "application/json"}});
}

// The bytes of such a reply that closes its connection, for a connection answered before any of its
// requests is read.
template <class Socket>
std::string JsonErrorReply(int status, const std::string& error)
{
    SimpleWeb::Response<Socket> reply(nullptr);
    Write<Socket>(reply, status, JsonError(error),
                  {{"Content-Type", "application/json"}, {"Connection", "close"}});
    const auto& buffer = static_cast<const boost::asio::streambuf&>(*reply.rdbuf());
    return {boost::asio::buffers_begin(buffer.data()), boost::asio::buffers_end(buffer.data())};
}

}  // namespace ReplyWriter
