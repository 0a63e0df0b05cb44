#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace travok::testing {

class PythonScript;

using TextPairs = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart body as the stand-in received it.
struct ReceivedPart {
    std::string name;
    bool isFile = false;  // the part named a file name
    std::string fileName;
    std::string contentType;
    TextPairs headers;
    std::uint64_t size = 0;
    std::string sha256;     // hex; empty while the part is still arriving
    std::string savedPath;  // file parts: where the stand-in wrote the content
    std::string value;      // field parts: the value (its first MiB)
};

// One request as the stand-in received it (listed from its start, so an upload shows its progress).
struct ReceivedRequest {
    int index = 0;
    int connection = 0;  // requests on one kept-alive connection share the number
    bool tls = false;
    std::string method;
    std::string path;   // as sent, still percent-encoded
    std::string query;  // as sent, without the "?"
    TextPairs queryItems;
    TextPairs headers;
    std::uint64_t bodySize = 0;
    std::string body;  // a body that is not a multipart form: its first MiB
    std::string bodySha256;
    bool complete = false;  // the whole body was read
    std::string error;      // why reading or answering failed
    int answerStatus = 0;   // 0: not answered (yet, or the connection was closed)
    std::uint64_t answerBytes = 0;
    std::vector<ReceivedPart> parts;  // in the order sent

    // The first header of that name (case-insensitive); empty when there is none.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    // The first decoded query value of that name; empty when there is none.
    std::string Query(const std::string& name) const;
    // The first part of that name, or null.
    const ReceivedPart* Part(const std::string& name) const;
    // The value of the first field part (no file name) of that name; empty when there is none.
    std::string Field(const std::string& name) const;
    // Field parts (name, value) in the order sent.
    TextPairs Fields() const;
    std::vector<ReceivedPart> FileParts() const;
};

// A canned answer for the requests that match a method and path; mostly a failure.
struct StandInFailure {
    std::string method;     // empty: any
    std::string path;       // the whole path without the query, as sent ...
    std::string pathRegex;  // ... or a regular expression (Python syntax) for the whole path
    int status = 500;
    std::string reason;  // empty: the standard reason phrase
    std::string body;    // sent as it stands; empty gives an empty body
    std::string contentType = "application/json";
    TextPairs headers;
    bool closeConnection = false;  // read the request, then close without any answer
    double delaySeconds = 0;
    bool hold = false;  // answer only after the next ReleaseHeldAnswers()
    // 0 or more: answer (with "Connection: close") once that many bytes of the body are in, and read
    // no more of it, as a service does that answers before it has the whole request.
    std::int64_t answerAfterBytes = -1;
    int times = 0;  // 0: every matching request until cleared; n: the next n

    // A JSON object {"error": text} as body.
    static std::string ErrorBody(const std::string& text);
};

struct WebServiceStandInOptions {
    std::string bindAddress = "127.0.0.1";  // or "::1": the service and control ports listen there only
    std::string certificateFile;            // with keyFile: the service speaks TLS
    std::string keyFile;
    std::string token;  // requests under /api/v1/ must carry "Bearer <token>"; empty: any
    std::string user;   // the account that the login accepts
    std::string password;
    std::uint64_t readBytesPerSecond = 0;  // 0: unlimited
    std::uint64_t writeBytesPerSecond = 0;
    std::string uploadFolder;  // empty: a temporary folder of the stand-in's own
    bool verbose = false;      // log each request to stderr
};

// The workflow server's web service, played by testing/webservice_standin.py as a child process
// on 127.0.0.1, or on ::1 alone (see testing/webservice_standin.md). The destructor stops it.
class WebServiceStandIn {
public:
    explicit WebServiceStandIn(const WebServiceStandInOptions& options = {});
    ~WebServiceStandIn();
    WebServiceStandIn(const WebServiceStandIn&) = delete;
    WebServiceStandIn& operator=(const WebServiceStandIn&) = delete;

    unsigned short Port() const { return mPort; }
    unsigned short ControlPort() const { return mControlPort; }
    pid_t Pid() const;
    std::string Scheme() const { return mTls ? "https" : "http"; }
    // "127.0.0.1:<port>" ("[::1]:<port>"): the service address as a connection record holds it (no
    // scheme).
    std::string Address() const;
    // Scheme, "://", the address and the path (with its query).
    std::string Url(const std::string& path = "") const;
    // The link that "GET /api/v1/job/<id>" answers, for requests that name the host as Address().
    std::string DownloadLink(const std::string& jobId) const;

    // Jobs: the file a job's link serves. Each call replaces the job's file and keeps its link.
    void AddJob(const std::string& id, const std::string& filePath, const std::string& name = "");
    void AddGeneratedJob(const std::string& id, std::uint64_t size, const std::string& name = "");
    void AddJobWithContent(const std::string& id, const std::string& content, const std::string& name = "");
    // Answer this link (may be empty) instead of the stand-in's own for the job.
    void SetJobLink(const std::string& id, const std::string& link);

    void SetFailure(const StandInFailure& failure);
    void ClearFailures();
    // Lets every answer that a rule with `hold` keeps back go.
    void ReleaseHeldAnswers();
    void SetToken(const std::string& token);
    void SetLogin(const std::string& user, const std::string& password);
    // Rates in bytes per second for requests that start afterwards; 0: unlimited.
    void SetRates(std::uint64_t readBytesPerSecond, std::uint64_t writeBytesPerSecond);
    // The id that the next submission gets.
    void SetNextJobId(int id);

    std::vector<ReceivedRequest> Received() const;
    // Waits until a request for the path (without the query) has arrived: true; false as soon as
    // `ended` says that the work that would send it is over.
    bool WaitForRequest(const std::string& path, const std::function<bool()>& ended) const;
    // TLS handshakes that failed (the OpenSSL texts), e.g. when a client refused the certificate.
    std::vector<std::string> TlsFailures() const;
    // Back to the start-up configuration; the record, jobs, failures and uploaded files are dropped.
    void Reset();

    // One control request ("GET" or "POST", "/__control/..."); returns the JSON answer text and
    // throws std::runtime_error on any other status than 200.
    std::string Control(const std::string& method, const std::string& path,
                        const std::string& jsonBody = "") const;

    // The content of a generated job's file: the byte at offset k is k % 251.
    static std::string GeneratedContent(std::uint64_t offset, std::size_t size);
    // Whether the file holds exactly `size` generated bytes (read in chunks, any size works).
    static bool FileHasGeneratedContent(const std::string& path, std::uint64_t size);

    // A self-signed certificate (also its own authority) for the hosts (IP addresses or names),
    // written to folder/cert.pem with its key in folder/key.pem; kExpired: one whose time ended in
    // 2020.
    struct Certificate {
        std::string certificateFile;
        std::string keyFile;
    };
    enum class CertificateTime { kValid, kExpired };
    static Certificate MakeCertificate(const std::string& folder, const std::vector<std::string>& hosts,
                                       CertificateTime time = CertificateTime::kValid);
    // A certificate for the hosts issued by an intermediate authority under a root of its own:
    // certificateFile holds it and then the intermediate's certificate (as a server sends them),
    // rootFile the root to trust.
    struct IssuedCertificate {
        std::string certificateFile;
        std::string keyFile;
        std::string rootFile;
    };
    static IssuedCertificate MakeCertificateViaIntermediate(const std::string& folder,
                                                            const std::vector<std::string>& hosts);

private:
    void PostJob(const std::string& jsonBody);
    void Stop();

    std::unique_ptr<PythonScript> mScript;
    unsigned short mPort = 0;
    unsigned short mControlPort = 0;
    bool mTls = false;
    std::string mBindAddress;
};

}  // namespace travok::testing
