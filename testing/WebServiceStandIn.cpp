#include "testing/WebServiceStandIn.h"

#include "testing/Descriptor.h"
#include "testing/PythonScript.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace travok::testing {

namespace {

using json = nlohmann::json;

// kStartSeconds bounds the wait for the ports line and each certificate run; kControlSeconds
// bounds the wait for each control answer.
const int kStartSeconds = 20;
const int kControlSeconds = 60;

bool IsIPv6(const std::string& bindAddress)
{
    return bindAddress.find(':') != std::string::npos;
}

// "127.0.0.1:port", or "[::1]:port" for the IPv6 loopback address.
std::string HostAndPort(const std::string& bindAddress, unsigned short port)
{
    return (IsIPv6(bindAddress) ? "[" + bindAddress + "]" : bindAddress) + ":" + std::to_string(port);
}

// A socket connected to the loopback address of the stand-in's family.
int ConnectedSocket(const std::string& bindAddress, unsigned short port)
{
    const bool ipv6 = IsIPv6(bindAddress);
    Descriptor socketFd(socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socketFd.Get() < 0)
        throw SystemError("socket");
    // Both address structures are filled, and only the one for the chosen family is passed to
    // connect; the target is always the loopback address of that family, never bindAddress parsed.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_port = htons(port);
    address6.sin6_addr = in6addr_loopback;
    const int connected =
        ipv6 ? connect(socketFd.Get(), reinterpret_cast<sockaddr*>(&address6), sizeof address6)
             : connect(socketFd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (connected != 0)
        throw SystemError("cannot reach the stand-in's control port");
    return socketFd.Release();
}

// One HTTP/1.1 exchange on a fresh connection to the stand-in's address and that port; returns
// (status, body).
std::pair<int, std::string> Exchange(const std::string& bindAddress, unsigned short port,
                                     const std::string& method, const std::string& path,
                                     const std::string& body)
{
    const Descriptor socketFd(ConnectedSocket(bindAddress, port));
    // "Connection: close" lets the reply be read until the peer closes. Content-Length is always
    // sent, and it is 0 for the empty body of GETs and bare POSTs: ClearFailures sends "POST
    // /__control/clear-failures HTTP/1.1 ... Content-Length: 0" and a blank line.
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + HostAndPort(bindAddress, port)
                          + "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: "
                          + std::to_string(body.size()) + "\r\n\r\n" + body;
    // send may take only part of the buffer, so the loop moves on by what was sent and retries on
    // EINTR; MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE.
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(socketFd.Get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 also counts as failure, so the loop cannot spin without making progress.
        if (n <= 0)
            throw SystemError("sending a control request");
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    // ReadUntil gets a deadline kControlSeconds from now; a false result becomes an exception that
    // names the request.
    if (!ReadUntil(socketFd.Get(), reply,
                   std::chrono::steady_clock::now() + std::chrono::seconds(kControlSeconds), false))
        throw std::runtime_error("the stand-in did not answer " + method + " " + path);
    // The status is the number after the first space, and the body is everything after the first
    // blank line: "HTTP/1.1 404 Not Found\r\n...\r\n\r\n{...}" gives 404 and "{...}". The body is
    // taken as it stands, with no decoding of the transfer.
    const std::size_t headEnd = reply.find("\r\n\r\n");
    const std::size_t space = reply.find(' ');
    if (headEnd == std::string::npos || space == std::string::npos)
        throw std::runtime_error("malformed control answer: " + reply);
    return {std::atoi(reply.c_str() + space + 1), reply.substr(headEnd + 4)};
}

// A JSON value that is not a string, such as null, becomes an empty string.
std::string Text(const json& value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Each item must be an array of at least two elements, [name, value]; at() throws on a shorter
// one.
TextPairs Pairs(const json& value)
{
    TextPairs pairs;
    for (const json& item : value)
        pairs.emplace_back(Text(item.at(0)), Text(item.at(1)));
    return pairs;
}

ReceivedPart ParsePart(const json& value)
{
    ReceivedPart part;
    part.name = Text(value.at("name"));
    // A part is a file whenever its filename is a string, so an empty filename "" still marks a
    // file and only null marks a field.
    part.isFile = value.at("filename").is_string();
    part.fileName = Text(value.at("filename"));
    part.contentType = Text(value.at("content_type"));
    part.headers = Pairs(value.at("headers"));
    part.size = value.at("size").get<std::uint64_t>();
    part.sha256 = Text(value.at("sha256"));
    part.savedPath = Text(value.at("saved_path"));
    part.value = Text(value.at("value"));
    return part;
}

// Every key is read with at(), so a missing key throws; only answer_status accepts a value that is
// not a number, and such a value is read as 0, "not answered".
ReceivedRequest ParseRequest(const json& value)
{
    ReceivedRequest request;
    request.index = value.at("index").get<int>();
    request.connection = value.at("connection").get<int>();
    request.tls = value.at("tls").get<bool>();
    request.method = Text(value.at("method"));
    request.path = Text(value.at("path"));
    request.query = Text(value.at("query"));
    request.queryItems = Pairs(value.at("query_items"));
    request.headers = Pairs(value.at("headers"));
    request.bodySize = value.at("body_size").get<std::uint64_t>();
    request.body = Text(value.at("body"));
    request.bodySha256 = Text(value.at("body_sha256"));
    request.complete = value.at("complete").get<bool>();
    request.error = Text(value.at("error"));
    request.answerStatus = value.at("answer_status").is_number() ? value.at("answer_status").get<int>() : 0;
    request.answerBytes = value.at("answer_bytes").get<std::uint64_t>();
    for (const json& part : value.at("parts"))
        request.parts.push_back(ParsePart(part));
    return request;
}

// The value of the first pair with that name, or null.
const std::string* Find(const TextPairs& pairs, const std::string& name, bool ignoreCase)
{
    // A linear search that returns the first match, so among duplicate names the earliest wins;
    // the pointer points into pairs and is valid only while pairs lives.
    for (const auto& [key, value] : pairs)
        if (ignoreCase ? strcasecmp(key.c_str(), name.c_str()) == 0 : key == name)
            return &value;
    return nullptr;
}

std::string ValueOrEmpty(const std::string* value)
{
    return value ? *value : std::string();
}

// "127.0.0.1,localhost", as the script takes the hosts.
std::string CertificateHostList(const std::vector<std::string>& hosts)
{
    std::string list;
    for (const std::string& host : hosts)
        list += (list.empty() ? "" : ",") + host;
    return list;
}

}  // namespace

// Header names compare without regard to case, as in HTTP; Query and Field compare names exactly.
std::string ReceivedRequest::Header(const std::string& name) const
{
    return ValueOrEmpty(Find(headers, name, true));
}

bool ReceivedRequest::HasHeader(const std::string& name) const
{
    return Find(headers, name, true) != nullptr;
}

std::string ReceivedRequest::Query(const std::string& name) const
{
    return ValueOrEmpty(Find(queryItems, name, false));
}

const ReceivedPart* ReceivedRequest::Part(const std::string& name) const
{
    for (const ReceivedPart& part : parts)
        if (part.name == name)
            return &part;
    return nullptr;
}

// Fields() returns a temporary, and Find points into it; ValueOrEmpty copies the string before the
// temporary dies at the end of the full expression.
std::string ReceivedRequest::Field(const std::string& name) const
{
    return ValueOrEmpty(Find(Fields(), name, false));
}

TextPairs ReceivedRequest::Fields() const
{
    TextPairs fields;
    for (const ReceivedPart& part : parts)
        if (!part.isFile)
            fields.emplace_back(part.name, part.value);
    return fields;
}

// Returns copies of the file parts, whereas Part returns a pointer into parts.
std::vector<ReceivedPart> ReceivedRequest::FileParts() const
{
    std::vector<ReceivedPart> files;
    for (const ReceivedPart& part : parts)
        if (part.isFile)
            files.push_back(part);
    return files;
}

std::string StandInFailure::ErrorBody(const std::string& text)
{
    return json{{"error", text}}.dump();
}

// TLS is chosen by certificateFile alone; keyFile is passed on but not checked here.
WebServiceStandIn::WebServiceStandIn(const WebServiceStandInOptions& options)
    : mTls(!options.certificateFile.empty()), mBindAddress(options.bindAddress)
{
    std::vector<std::string> arguments{"--watch-stdin", "--bind", options.bindAddress};
    // Empty values are left off the command line. The rates are always sent, because
    // std::to_string(0) gives "0", so the defaults pass "--read-rate 0".
    auto add = [&arguments](const char* option, const std::string& value) {
        if (!value.empty()) {
            arguments.push_back(option);
            arguments.push_back(value);
        }
    };
    add("--tls-cert", options.certificateFile);
    add("--tls-key", options.keyFile);
    add("--token", options.token);
    add("--user", options.user);
    add("--password", options.password);
    add("--upload-dir", options.uploadFolder);
    add("--read-rate", std::to_string(options.readBytesPerSecond));
    add("--write-rate", std::to_string(options.writeBytesPerSecond));
    if (options.verbose)
        arguments.push_back("--verbose");

    mScript = std::make_unique<PythonScript>(TRAVOK_WEBSERVICE_STANDIN_SCRIPT, arguments);
    // The first line must hold two unsigned numbers, the service port and then the control port,
    // as in "41235 41236"; a line without both throws.
    const std::string line = mScript->ReadLine(std::chrono::seconds(kStartSeconds));
    unsigned port = 0, controlPort = 0;
    if (std::sscanf(line.c_str(), "%u %u", &port, &controlPort) != 2)
        throw std::runtime_error("the web-service stand-in did not start (its reasons are on stderr)");
    // The ports are narrowed to unsigned short without a range check.
    mPort = static_cast<unsigned short>(port);
    mControlPort = static_cast<unsigned short>(controlPort);
}

WebServiceStandIn::~WebServiceStandIn()
{
    Stop();
}

void WebServiceStandIn::Stop()
{
    // The stand-in ends at the end of its stdin.
    if (mScript)
        mScript->Stop();
}

pid_t WebServiceStandIn::Pid() const
{
    return mScript->Pid();
}

std::string WebServiceStandIn::Address() const
{
    return HostAndPort(mBindAddress, mPort);
}

std::string WebServiceStandIn::Url(const std::string& path) const
{
    return Scheme() + "://" + Address() + path;
}

// Each byte outside A-Z, a-z, 0-9, "-", ".", "_" and "~" becomes "%" and two uppercase hex digits:
// "job 7/a" gives "job%207%2Fa", so a slash cannot split the segment.
std::string WebServiceStandIn::DownloadLink(const std::string& jobId) const
{
    // The stand-in percent-encodes the id as one path segment.
    std::string encoded;
    const char* hex = "0123456789ABCDEF";
    for (unsigned char c : jobId) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return Url("/download/" + encoded);
}

std::string WebServiceStandIn::Control(const std::string& method, const std::string& path,
                                       const std::string& jsonBody) const
{
    const auto [status, body] = Exchange(mBindAddress, mControlPort, method, path, jsonBody);
    if (status != 200)
        throw std::runtime_error("control " + method + " " + path + " answered " + std::to_string(status)
                                 + ": " + body);
    return body;
}

void WebServiceStandIn::PostJob(const std::string& jsonBody)
{
    // Every job call posts to this one endpoint; the objects differ only in which of the keys
    // file, size, content or link they carry.
    Control("POST", "/__control/job", jsonBody);
}

void WebServiceStandIn::AddJob(const std::string& id, const std::string& filePath, const std::string& name)
{
    PostJob(json{{"id", id}, {"file", filePath}, {"name", name}}.dump());
}

void WebServiceStandIn::AddGeneratedJob(const std::string& id, std::uint64_t size, const std::string& name)
{
    PostJob(json{{"id", id}, {"size", size}, {"name", name}}.dump());
}

void WebServiceStandIn::AddJobWithContent(const std::string& id, const std::string& content,
                                          const std::string& name)
{
    PostJob(json{{"id", id}, {"content", content}, {"name", name}}.dump());
}

void WebServiceStandIn::SetJobLink(const std::string& id, const std::string& link)
{
    PostJob(json{{"id", id}, {"link", link}}.dump());
}

void WebServiceStandIn::SetFailure(const StandInFailure& failure)
{
    // A non-empty pathRegex takes the place of path, so the rule sends only one of the two.
    json rule{{"method", failure.method},
              {"status", failure.status},
              {"reason", failure.reason},
              {"body", failure.body},
              {"content_type", failure.contentType},
              {"close", failure.closeConnection},
              {"delay", failure.delaySeconds},
              {"hold", failure.hold}};
    if (failure.pathRegex.empty())
        rule["path"] = failure.path;
    else
        rule["path_regex"] = failure.pathRegex;
    // headers is always sent as an array, even when empty, and each entry is a [name, value] pair.
    rule["headers"] = json::array();
    for (const auto& [name, value] : failure.headers)
        rule["headers"].push_back({name, value});
    // times and answer_after are sent only when set, so their defaults 0 and -1 leave them out of
    // the rule.
    if (failure.times > 0)
        rule["times"] = failure.times;
    if (failure.answerAfterBytes >= 0)
        rule["answer_after"] = failure.answerAfterBytes;
    Control("POST", "/__control/failure", rule.dump());
}

void WebServiceStandIn::ClearFailures()
{
    Control("POST", "/__control/clear-failures");
}

void WebServiceStandIn::ReleaseHeldAnswers()
{
    Control("POST", "/__control/release");
}

void WebServiceStandIn::SetToken(const std::string& token)
{
    Control("POST", "/__control/config", json{{"token", token}}.dump());
}

void WebServiceStandIn::SetLogin(const std::string& user, const std::string& password)
{
    Control("POST", "/__control/config", json{{"user", user}, {"password", password}}.dump());
}

void WebServiceStandIn::SetRates(std::uint64_t readBytesPerSecond, std::uint64_t writeBytesPerSecond)
{
    Control("POST", "/__control/config",
            json{{"read_rate", readBytesPerSecond}, {"write_rate", writeBytesPerSecond}}.dump());
}

void WebServiceStandIn::SetNextJobId(int id)
{
    Control("POST", "/__control/config", json{{"next_job_id", id}}.dump());
}

std::vector<ReceivedRequest> WebServiceStandIn::Received() const
{
    // Each call fetches and parses the whole record, which includes requests still in progress.
    const json answer = json::parse(Control("GET", "/__control/received"));
    std::vector<ReceivedRequest> requests;
    for (const json& request : answer.at("requests"))
        requests.push_back(ParseRequest(request));
    return requests;
}

// Polls the full record every 10 ms. The record is checked before ended(), so a request that
// arrived just as the work ended still gives true; exceptions from Control pass through.
bool WebServiceStandIn::WaitForRequest(const std::string& path, const std::function<bool()>& ended) const
{
    for (;;) {
        for (const ReceivedRequest& request : Received()) {
            if (request.path == path)
                return true;
        }
        if (ended())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::string> WebServiceStandIn::TlsFailures() const
{
    // Reads tls_failures from the same answer that Received parses.
    const json answer = json::parse(Control("GET", "/__control/received"));
    return answer.at("tls_failures").get<std::vector<std::string>>();
}

void WebServiceStandIn::Reset()
{
    Control("POST", "/__control/reset");
}

// The byte at absolute offset k is k % 251, computed in 64 bits: offset 250 with size 3 gives
// bytes 250, 0 and 1.
std::string WebServiceStandIn::GeneratedContent(std::uint64_t offset, std::size_t size)
{
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>((offset + i) % 251);
    return content;
}

// A file that cannot be opened gives false. The file is compared in 1 MiB chunks against the bytes
// generated for each offset, and the result is false as soon as a chunk differs or the data would
// pass size. At the end the length must equal size, so an empty file matches only size 0.
bool WebServiceStandIn::FileHasGeneratedContent(const std::string& path, std::uint64_t size)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::vector<char> buffer(1 << 20);
    std::uint64_t offset = 0;
    // The last read is short and sets eof; its gcount bytes are still compared before the loop
    // ends.
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::size_t n = static_cast<std::size_t>(file.gcount());
        if (offset + n > size || std::string(buffer.data(), n) != GeneratedContent(offset, n))
            return false;
        offset += n;
    }
    return offset == size;
}

WebServiceStandIn::Certificate WebServiceStandIn::MakeCertificate(const std::string& folder,
                                                                  const std::vector<std::string>& hosts,
                                                                  CertificateTime time)
{
    // The hosts are joined with commas; the returned paths are built from folder, not reported by
    // the script.
    std::vector<std::string> arguments{"--make-certificate", folder, "--hosts", CertificateHostList(hosts)};
    if (time == CertificateTime::kExpired)
        arguments.push_back("--expired");
    PythonScript::Run(TRAVOK_WEBSERVICE_STANDIN_SCRIPT, arguments, std::chrono::seconds(kStartSeconds));
    return {folder + "/cert.pem", folder + "/key.pem"};
}

WebServiceStandIn::IssuedCertificate WebServiceStandIn::MakeCertificateViaIntermediate(
    const std::string& folder, const std::vector<std::string>& hosts)
{
    // Same as MakeCertificate, with "--via-intermediate"; root.pem is added to the returned paths.
    PythonScript::Run(
        TRAVOK_WEBSERVICE_STANDIN_SCRIPT,
        {"--make-certificate", folder, "--hosts", CertificateHostList(hosts), "--via-intermediate"},
        std::chrono::seconds(kStartSeconds));
    return {folder + "/cert.pem", folder + "/key.pem", folder + "/root.pem"};
}

}  // namespace travok::testing
