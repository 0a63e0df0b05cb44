#include "platform/ipworks/mail/KitSmtpSession.h"

#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/KitCertificateText.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace IPWorksKit {
namespace Mail {

namespace {

// A reply longer than this is not SMTP (the protocol allows 512 bytes a line); a server that
// sends without end must not cost unbounded memory.
constexpr std::size_t kMaxReplyBytes = 8 * 1024;
constexpr std::size_t kMaxReplyLines = 100;
constexpr int kQuitWaitSeconds = 5;
// The wait for the reply to the end of the message (RFC 5321 4.5.3.2.6): a server may check the
// message at length before it accepts it, and a client that gives up sooner sends it twice.
constexpr int kDataEndReplySeconds = 10 * 60;

// Three digits, then the end of the line, a blank, or "-" when more lines follow (RFC 5321 4.2).
bool IsReplyLine(const std::string& inLine)
{
    return inLine.size() >= 3 && std::isdigit(static_cast<unsigned char>(inLine[0]))
           && std::isdigit(static_cast<unsigned char>(inLine[1]))
           && std::isdigit(static_cast<unsigned char>(inLine[2]))
           && (inLine.size() == 3 || inLine[3] == ' ' || inLine[3] == '-');
}

// A password this short is masked only where it stands as a word of its own: elsewhere it is
// likely chance ("5" in "550") and masking it would garble every line.
constexpr std::size_t kShortestMaskedAnywhere = 4;

bool IsWordAt(const std::string& inText, std::size_t inAt, std::size_t inLength)
{
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const std::size_t end = inAt + inLength;
    return (inAt == 0 || isBlank(inText[inAt - 1])) && (end == inText.size() || isBlank(inText[end]));
}

std::string SecondsText(int inSeconds)
{
    return std::to_string(inSeconds) + (inSeconds == 1 ? " second" : " seconds");
}

// The words of a text between blanks and tabs (RFC 5321 asks for blanks; some servers use tabs).
std::vector<std::string> WhiteSpaceSeparatedWords(const std::string& inText)
{
    static const char kWhiteSpace[] = " \t";
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = inText.find_first_not_of(kWhiteSpace, at)) != std::string::npos) {
        const std::size_t end = std::min(inText.find_first_of(kWhiteSpace, at), inText.size());
        words.push_back(inText.substr(at, end - at));
        at = end;
    }
    return words;
}

// "CRAM-MD5, DIGEST-MD5".
std::string ListText(const std::vector<std::string>& inWords)
{
    std::string list;
    for (const std::string& word : inWords)
        list += (list.empty() ? "" : ", ") + word;
    return list;
}

std::string InCapitals(std::string ioText)
{
    std::transform(ioText.begin(), ioText.end(), ioText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ioText;
}

// An EHLO line after the first: its keyword in capitals, then its parameters. "AUTH=PLAIN LOGIN",
// the form of the AUTH extension from before its standard that some servers still send, counts as
// "AUTH PLAIN LOGIN".
std::vector<std::string> ExtensionWords(const std::string& inLine)
{
    std::vector<std::string> words = WhiteSpaceSeparatedWords(inLine);
    if (words.empty())
        return words;
    words.front() = InCapitals(words.front());
    if (words.front().compare(0, 5, "AUTH=") == 0) {
        const std::string firstMethod = words.front().substr(5);
        words.front() = "AUTH";
        if (!firstMethod.empty())
            words.insert(words.begin() + 1, firstMethod);
    }
    return words;
}

bool IsLastLineOfReply(const std::string& inLine)
{
    return inLine.size() == 3 || inLine[3] != '-';
}

void StartCurl()
{
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithIgnoringCase(const std::string& inText, const char* inPrefix)
{
    for (std::size_t i = 0; inPrefix[i] != '\0'; ++i) {
        if (i >= inText.size() || std::toupper(static_cast<unsigned char>(inText[i])) != inPrefix[i])
            return false;
    }
    return true;
}

bool IsIPAddress(const std::string& inHost)
{
    unsigned char address[16];
    return inet_pton(AF_INET, inHost.c_str(), address) == 1
           || inet_pton(AF_INET6, inHost.c_str(), address) == 1;
}

// Socket failures of the connection as the kit's codes.
int ConnectFailureCode(long inErrno)
{
    switch (inErrno) {
    case ENETUNREACH:
        return kNetworkUnreachable;
    case EHOSTUNREACH:
        return kHostUnreachable;
    case ETIMEDOUT:
        return kConnectTimedOut;
    default:
        return kConnectionRefused;
    }
}

}  // namespace

// libcurl and OpenSSL call these; nothing thrown may leave them.
struct SessionCallbacks {
    // libcurl only connects: its own lines are information (the SMTP lines are the session's).
    static int Debug(CURL*, curl_infotype inType, char* inData, size_t inSize, void* inSession) noexcept
    {
        auto* session = static_cast<SmtpSession*>(inSession);
        if (inType != CURLINFO_TEXT)
            return 0;
        try {
            std::string text(inData, inSize);
            std::size_t start = 0;
            while (start < text.size()) {
                std::size_t end = text.find('\n', start);
                if (end == std::string::npos)
                    end = text.size();
                std::string line = text.substr(start, end - start);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                start = end + 1;
                if (!line.empty())
                    session->NoteInformation(line);
            }
        } catch (...) {
            session->mAborted = true;
        }
        return 0;
    }

    // The copy of the session's connection for libcurl's TLS handshake, handed over once.
    static curl_socket_t HandOverSocket(void* inSocket, curlsocktype, curl_sockaddr*) noexcept
    {
        auto* socket = static_cast<curl_socket_t*>(inSocket);
        const curl_socket_t copy =
            *socket == CURL_SOCKET_BAD ? CURL_SOCKET_BAD : fcntl(*socket, F_DUPFD_CLOEXEC, 0);
        *socket = CURL_SOCKET_BAD;
        return copy < 0 ? CURL_SOCKET_BAD : copy;
    }

    static int AlreadyConnected(void*, curl_socket_t, curlsocktype) noexcept
    {
        return CURL_SOCKOPT_ALREADY_CONNECTED;
    }

    static int Progress(void* inSession, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
    {
        return static_cast<SmtpSession*>(inSession)->mAborted ? 1 : 0;
    }

    static CURLcode SslContext(CURL*, void* inContext, void* inSession) noexcept
    {
        SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(inContext), &VerifyCertificate, inSession);
        return CURLE_OK;
    }

    // Checks the chain against the store libcurl loaded (the system's) and the certificate
    // against the host name, then lets the observer confirm or overrule the verdict.
    static int VerifyCertificate(X509_STORE_CTX* ioStore, void* inSession) noexcept
    {
        auto* session = static_cast<SmtpSession*>(inSession);
        try {
            const std::string& host = session->mSettings.host;
            X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(ioStore);
            if (IsIPAddress(host))
                X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str());
            else
                X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), host.size());
            ServerCertificate certificate;
            certificate.verified = X509_verify_cert(ioStore) > 0;
            const int error = X509_STORE_CTX_get_error(ioStore);
            certificate.status = certificate.verified ? "OK" : X509_verify_cert_error_string(error);
            if (X509* leaf = X509_STORE_CTX_get0_cert(ioStore)) {
                certificate.der = CertificateDERBytes(leaf);
                certificate.subject = CertificateNameText(X509_get_subject_name(leaf));
                certificate.issuer = CertificateNameText(X509_get_issuer_name(leaf));
            }
            bool accept = certificate.verified;
            if (!session->mObserver.OnServerCertificate(certificate, accept)) {
                session->mAborted = true;
                accept = false;
            }
            session->NoteInformation("Server certificate " + certificate.subject + ": " + certificate.status
                                     + (accept ? ", accepted" : ", refused"));
            if (accept) {
                X509_STORE_CTX_set_error(ioStore, X509_V_OK);
                return 1;
            }
            session->mCertificateRefused = true;
            session->mCertificateStatus = certificate.status;
            if (certificate.verified)
                X509_STORE_CTX_set_error(ioStore, X509_V_ERR_APPLICATION_VERIFICATION);
            return 0;
        } catch (...) {
            session->mCertificateRefused = true;
            return 0;
        }
    }
};

SmtpSession::SmtpSession(SessionObserver& inObserver) : mObserver(inObserver) {}

SmtpSession::~SmtpSession()
{
    Close();
}

Outcome SmtpSession::Connect(const ServerSettings& inSettings)
{
    Close();
    StartCurl();
    mSettings = inSettings;
    mReceived.clear();
    mReplyLines.clear();
    mLastReply.clear();
    mLastReplyTexts.clear();
    mMaskingLogin = false;
    mAborted = false;
    mCertificateRefused = false;
    mCertificateStatus.clear();
    mSecretForms.clear();
    if (!mSettings.password.empty()) {
        // Longest first, so that a form that holds another is masked whole.
        mSecretForms = {Base64(std::string(1, '\0') + mSettings.user + '\0' + mSettings.password),
                        Base64(mSettings.password), mSettings.password};
        std::sort(mSecretForms.begin(), mSecretForms.end(),
                  [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    }

    Outcome outcome = OpenConnection(mSettings.security == Security::kImplicit, CURL_SOCKET_BAD);
    if (!outcome.Failed())
        outcome = Greet();
    if (!outcome.Failed() && mAborted)
        outcome = Failure(IPWORKS_ERROR_ABORTED_BY_EVENT, "the connection was aborted by an event handler");
    if (outcome.Failed())
        Close();
    return outcome;
}

// libcurl connects (and shakes hands for TLS): it is asked for a connection only, under a scheme
// that speaks nothing on its own, so that every SMTP line, the greeting included, goes through the
// session's own reading and its rules. inConnected, when given, is the open connection to secure.
Outcome SmtpSession::OpenConnection(bool inTls, int inConnected)
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return Failure(kCommunicationError, "libcurl could not be started");
    const bool literalIPv6 = mSettings.host.find(':') != std::string::npos;
    const std::string host = literalIPv6 ? "[" + mSettings.host + "]" : mSettings.host;
    const std::string url =
        std::string(inTls ? "https" : "http") + "://" + host + ":" + std::to_string(mSettings.port) + "/";
    char errorBuffer[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_SSL_ENABLE_ALPN, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &SessionCallbacks::Debug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &SessionCallbacks::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    if (mSettings.timeoutSeconds > 0)
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(mSettings.timeoutSeconds));
    // The chain is checked by libcurl's store; the host name and the final verdict by
    // VerifyCertificate, which hands the verdict to the certificate event.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &SessionCallbacks::SslContext);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);
    if (inConnected != CURL_SOCKET_BAD) {
        // The handshake runs on the connection the session opened: libcurl gets a copy of it,
        // at the address it already has, instead of connecting anew.
        char* address = nullptr;
        long port = 0;
        curl_easy_getinfo(static_cast<CURL*>(mCurl), CURLINFO_PRIMARY_IP, &address);
        curl_easy_getinfo(static_cast<CURL*>(mCurl), CURLINFO_PRIMARY_PORT, &port);
        const std::string peer = address != nullptr ? address : "";
        const std::string connectTo = "::" + (peer.find(':') != std::string::npos ? "[" + peer + "]" : peer)
                                      + ":" + std::to_string(port);
        curl_slist* connectToList = curl_slist_append(nullptr, connectTo.c_str());
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectToList);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &SessionCallbacks::HandOverSocket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &inConnected);
        curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &SessionCallbacks::AlreadyConnected);
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, nullptr);
        curl_slist_free_all(connectToList);
        Close();
        mCurl = curl;
        return Opened(result, errorBuffer);
    }
    mCurl = curl;
    return Opened(curl_easy_perform(curl), errorBuffer);
}

Outcome SmtpSession::Opened(int inResult, const char* inErrorBuffer)
{
    CURL* curl = static_cast<CURL*>(mCurl);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    // From here on the session does its own I/O and notes its own lines.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    if (inResult != CURLE_OK)
        return CurlFailure(inResult, inErrorBuffer);
    return Outcome{};
}

// The greeting, EHLO (HELO for a server that knows no extensions when none is needed), STARTTLS
// and EHLO again on the secured connection, then the log-in.
Outcome SmtpSession::Greet()
{
    std::string code;
    Outcome outcome = ReadReply(code);
    if (outcome.Failed())
        return outcome;
    if (code[0] != '2')
        return Failure(kSmtpError, "the server refused the connection: " + mLastReply);
    outcome = Hello(mSettings.security == Security::kStartTLS);
    if (!outcome.Failed() && mSettings.security == Security::kStartTLS)
        outcome = StartTls();
    if (!outcome.Failed() && !mSettings.user.empty())
        outcome = LogIn();
    return outcome;
}

Outcome SmtpSession::Hello(bool inBeforeStartTls)
{
    char name[256] = "";
    const std::string domain =
        gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' ? name : "localhost";
    std::string code;
    Outcome outcome = Ask("EHLO " + domain, code);
    if (outcome.Failed() || code[0] == '2')
        return outcome;
    // Without extensions neither TLS nor a log-in can follow.
    if (inBeforeStartTls || !mSettings.user.empty())
        return Failure(kSmtpError, "the server refused \"EHLO " + domain + "\": " + mLastReply);
    return Command("HELO " + domain, '2');
}

Outcome SmtpSession::StartTls()
{
    if (!HasExtension("STARTTLS"))
        return Failure(kHandshakeFailed, "the server did not start TLS: it does not offer STARTTLS");
    std::string code;
    Outcome outcome = Ask("STARTTLS", code);
    if (outcome.Failed())
        return outcome;
    if (code[0] != '2')
        return Failure(kHandshakeFailed, "the server did not start TLS: " + mLastReply);
    // What came after the go-ahead came unprotected, and answers nothing asked.
    if (!mReceived.empty())
        return RefuseUnaskedReply();
    curl_socket_t socket = CURL_SOCKET_BAD;
    curl_easy_getinfo(static_cast<CURL*>(mCurl), CURLINFO_ACTIVESOCKET, &socket);
    outcome = OpenConnection(true, socket);
    if (outcome.Failed())
        return outcome;
    // What the server said before TLS does not count (RFC 3207 4.2).
    return Hello(false);
}

// PLAIN, else LOGIN, as offered, with the credentials only after the server's go-ahead. With a user
// name set the message never goes without the log-in.
Outcome SmtpSession::LogIn()
{
    if (!HasExtension("AUTH"))
        return Failure(kCommunicationError, NoLogInOfferedText());
    const std::vector<std::string> mechanisms = ExtensionParameters("AUTH");
    const auto offers = [&mechanisms](const char* inName) {
        return std::find(mechanisms.begin(), mechanisms.end(), inName) != mechanisms.end();
    };
    std::vector<std::string> steps;
    if (offers("PLAIN"))
        steps = {"AUTH PLAIN", Base64(std::string(1, '\0') + mSettings.user + '\0' + mSettings.password)};
    else if (offers("LOGIN"))
        steps = {"AUTH LOGIN", Base64(mSettings.user), Base64(mSettings.password)};
    else if (mechanisms.empty())
        return Failure(kCommunicationError, "the server offers no log-in method");
    else
        return Failure(kCommunicationError, "none of the log-in methods the server offers ("
                                                + ListText(mechanisms) + ") is one this library speaks "
                                                + "(PLAIN, LOGIN)");
    std::string code;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Outcome outcome = Ask(steps[i], code);
        if (outcome.Failed())
            return outcome;
        const char expected = i + 1 < steps.size() ? '3' : '2';
        if (code[0] != expected)
            return Failure(kSmtpError, "the server refused the log-in: " + mLastReply);
    }
    return Outcome{};
}

// Servers such as Postfix with smtpd_tls_auth_only offer the log-in only once TLS protects it.
std::string SmtpSession::NoLogInOfferedText() const
{
    std::string text = "the server offers no log-in on this connection";
    if (mSettings.security == Security::kNone && HasExtension("STARTTLS"))
        text += "; it offers STARTTLS, after which it may offer one: send over a secured connection";
    return text;
}

// Keywords of the last EHLO reply's lines after the first, compared ignoring case.
bool SmtpSession::HasExtension(const char* inKeyword) const
{
    for (std::size_t i = 1; i < mLastReplyTexts.size(); ++i) {
        const std::vector<std::string> words = ExtensionWords(mLastReplyTexts[i]);
        if (!words.empty() && words.front() == inKeyword)
            return true;
    }
    return false;
}

// The parameters of every line of the keyword, in capitals.
std::vector<std::string> SmtpSession::ExtensionParameters(const char* inKeyword) const
{
    std::vector<std::string> parameters;
    for (std::size_t i = 1; i < mLastReplyTexts.size(); ++i) {
        const std::vector<std::string> words = ExtensionWords(mLastReplyTexts[i]);
        if (words.empty() || words.front() != inKeyword)
            continue;
        for (auto word = words.begin() + 1; word != words.end(); ++word)
            parameters.push_back(InCapitals(*word));
    }
    return parameters;
}

Outcome SmtpSession::Send(const Mailbox& inFrom, const std::vector<Mailbox>& inTo, MessageSource& ioMessage)
{
    if (!IsConnected())
        return Failure(kNotConnected, "not connected to the mail server");
    Outcome outcome = Command("MAIL FROM:<" + inFrom.address + ">", '2');
    for (std::size_t i = 0; i < inTo.size() && !outcome.Failed(); ++i)
        outcome = Command("RCPT TO:<" + inTo[i].address + ">", '2');
    if (!outcome.Failed())
        outcome = Command("DATA", '3');
    if (!outcome.Failed())
        outcome = SendMessageData(ioMessage);
    return outcome;
}

Outcome SmtpSession::Disconnect()
{
    if (!IsConnected())
        return Outcome{};
    mSettings.timeoutSeconds = mSettings.timeoutSeconds > 0
                                   ? std::min(mSettings.timeoutSeconds, kQuitWaitSeconds)
                                   : kQuitWaitSeconds;
    // The goodbye's reply does not replace the reply that ended the message's commands.
    const std::string lastReply = mLastReply;
    NoteClientLine("QUIT");
    Outcome outcome = Write("QUIT\r\n");
    std::string code;
    if (!outcome.Failed())
        outcome = ReadReply(code);
    mLastReply = lastReply;
    Close();
    return outcome;
}

void SmtpSession::Close()
{
    if (mCurl != nullptr)
        curl_easy_cleanup(static_cast<CURL*>(mCurl));
    mCurl = nullptr;
}

Outcome SmtpSession::Command(const std::string& inLine, char inExpectedClass)
{
    std::string code;
    const Outcome outcome = Ask(inLine, code);
    if (!outcome.Failed() && code[0] != inExpectedClass)
        return Failure(kSmtpError, "the server refused \"" + Masked(inLine) + "\": " + mLastReply);
    return outcome;
}

Outcome SmtpSession::Ask(const std::string& inLine, std::string& outCode)
{
    Outcome outcome = RefuseUnaskedReply();
    if (outcome.Failed())
        return outcome;
    NoteClientLine(inLine);
    outcome = Write(inLine + "\r\n");
    if (!outcome.Failed())
        outcome = ReadReply(outCode);
    return outcome;
}

Outcome SmtpSession::SendMessageData(MessageSource& ioMessage)
{
    const uint64_t total = ioMessage.Size();
    uint64_t sent = 0;
    bool atLineStart = true;
    std::string piece;
    std::string error;
    for (;;) {
        if (!ioMessage.Next(piece, error)) {
            Close();
            return Failure(kCannotOpenAttachment, error);
        }
        if (piece.empty())
            break;
        // A reply that came while the message goes out cannot be the message's acceptance.
        const Outcome unasked = RefuseUnaskedReply();
        if (unasked.Failed())
            return unasked;
        // A line that starts with a dot gets a second one, so that it cannot end the data.
        std::string stuffed;
        stuffed.reserve(piece.size() + 16);
        for (char c : piece) {
            if (atLineStart && c == '.')
                stuffed += '.';
            stuffed += c;
            atLineStart = c == '\n';
        }
        const Outcome written = Write(stuffed);
        if (written.Failed())
            return written;
        sent += piece.size();
        if (!mObserver.OnProgress(sent, total)) {
            mAborted = true;
            Close();
            return Failure(IPWORKS_ERROR_ABORTED_BY_EVENT, "the transfer was aborted");
        }
    }
    Outcome outcome = RefuseUnaskedReply();
    if (outcome.Failed())
        return outcome;
    NoteClientLine(".");
    outcome = Write(atLineStart ? ".\r\n" : "\r\n.\r\n");
    if (outcome.Failed())
        return outcome;
    std::string code;
    const int waitSeconds =
        mSettings.timeoutSeconds > 0 ? std::max(mSettings.timeoutSeconds, kDataEndReplySeconds) : 0;
    outcome = ReadReply(code, waitSeconds);
    // Without a clear answer the server may well have taken the message: a caller that sends it
    // again must know.
    if (outcome.Failed())
        return Outcome{outcome.code,
                       "the message may have been delivered: its end was sent, but " + outcome.text};
    if (code[0] != '2')
        return Failure(kSmtpError, "the server refused the message: " + mLastReply);
    return outcome;
}

Outcome SmtpSession::Write(const std::string& inBytes)
{
    std::size_t done = 0;
    while (done < inBytes.size()) {
        if (!IsConnected())
            return Failure(kConnectionDropped, "the connection is closed");
        std::size_t written = 0;
        const CURLcode result =
            curl_easy_send(static_cast<CURL*>(mCurl), inBytes.data() + done, inBytes.size() - done, &written);
        if (result == CURLE_AGAIN) {
            // Each wait for room to send may take the whole time-out: the server is reading.
            const Outcome waited =
                Wait(true, TimeOutFromNow(mSettings.timeoutSeconds), mSettings.timeoutSeconds);
            if (waited.Failed())
                return waited;
            continue;
        }
        if (result != CURLE_OK) {
            Close();
            return Failure(kConnectionDropped,
                           std::string("the connection was lost: ") + curl_easy_strerror(result));
        }
        done += written;
    }
    return Outcome{};
}

SmtpSession::Deadline SmtpSession::TimeOutFromNow(int inSeconds)
{
    if (inSeconds <= 0)
        return Deadline::max();
    return std::chrono::steady_clock::now() + std::chrono::seconds(inSeconds);
}

Outcome SmtpSession::Wait(bool inForWriting, Deadline inDeadline, int inSeconds)
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    curl_easy_getinfo(static_cast<CURL*>(mCurl), CURLINFO_ACTIVESOCKET, &socket);
    if (socket == CURL_SOCKET_BAD) {
        Close();
        return Failure(kConnectionDropped, "the connection is closed");
    }
    pollfd entry{socket, static_cast<short>(inForWriting ? POLLOUT : POLLIN), 0};
    int ready;
    do {
        int timeout = -1;
        if (inDeadline != Deadline::max()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(inDeadline - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        ready = ::poll(&entry, 1, timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        Close();
        return Failure(kTimedOut, "the server did not answer within " + SecondsText(inSeconds));
    }
    return Outcome{};
}

// Reads one line of a reply, which may hold at most inLimit bytes more.
Outcome SmtpSession::ReadLine(std::string& outLine, std::size_t inLimit, Deadline inDeadline, int inSeconds)
{
    for (;;) {
        const std::size_t end = mReceived.find('\n');
        if (end != std::string::npos && end < inLimit) {
            outLine = mReceived.substr(0, end);
            mReceived.erase(0, end + 1);
            if (!outLine.empty() && outLine.back() == '\r')
                outLine.pop_back();
            return Outcome{};
        }
        if (mReceived.size() >= inLimit) {
            Close();
            return Failure(kCommunicationError, "the server sent a reply longer than "
                                                    + std::to_string(kMaxReplyBytes) + " bytes");
        }
        if (!IsConnected())
            return Failure(kConnectionDropped, "the connection is closed");
        char buffer[16 * 1024];
        std::size_t received = 0;
        const CURLcode result = curl_easy_recv(static_cast<CURL*>(mCurl), buffer, sizeof buffer, &received);
        if (result == CURLE_AGAIN) {
            const Outcome waited = Wait(false, inDeadline, inSeconds);
            if (waited.Failed())
                return waited;
            continue;
        }
        if (result != CURLE_OK || received == 0) {
            Close();
            return Failure(kConnectionDropped, "the server closed the connection");
        }
        mReceived.append(buffer, received);
    }
}

// The time-out bounds the whole reply: a server that sends a line now and then cannot hold the
// session longer. All lines of a reply carry one code (RFC 5321 4.2.1): a reply that mixes them
// cannot be judged, so that a refusal among them is never taken for an acceptance.
Outcome SmtpSession::ReadReply(std::string& outCode)
{
    return ReadReply(outCode, mSettings.timeoutSeconds);
}

Outcome SmtpSession::ReadReply(std::string& outCode, int inTimeoutSeconds)
{
    const Deadline deadline = TimeOutFromNow(inTimeoutSeconds);
    std::size_t bytes = 0;
    std::string code;
    for (std::size_t lines = 1;; ++lines) {
        std::string line;
        const Outcome outcome = ReadLine(line, kMaxReplyBytes - bytes, deadline, inTimeoutSeconds);
        if (outcome.Failed())
            return outcome;
        bytes += line.size() + 1;
        NoteServerLine(line);
        if (!IsReplyLine(line)) {
            Close();
            return Failure(kCommunicationError, "the server's answer is not SMTP: " + line);
        }
        if (code.empty()) {
            code = line.substr(0, 3);
            mLastReplyTexts.clear();
        }
        mLastReplyTexts.push_back(line.size() > 4 ? line.substr(4) : std::string());
        if (line.compare(0, 3, code) != 0) {
            Close();
            return Failure(kCommunicationError,
                           "the server's reply mixes the codes " + code + " and " + line.substr(0, 3));
        }
        if (IsLastLineOfReply(line)) {
            outCode = code;
            return Outcome{};
        }
        if (lines == kMaxReplyLines) {
            Close();
            return Failure(kCommunicationError,
                           "the server's reply goes on beyond " + std::to_string(kMaxReplyLines) + " lines");
        }
    }
}

// Bytes that wait before a command or a piece of the message is sent answer nothing sent so far:
// a reply counts only for what the server had received.
Outcome SmtpSession::RefuseUnaskedReply()
{
    if (!IsConnected())
        return Failure(kConnectionDropped, "the connection is closed");
    if (mReceived.empty()) {
        char buffer[1024];
        std::size_t received = 0;
        const CURLcode result = curl_easy_recv(static_cast<CURL*>(mCurl), buffer, sizeof buffer, &received);
        if (result == CURLE_AGAIN)
            return Outcome{};
        if (result != CURLE_OK || received == 0) {
            Close();
            return Failure(kConnectionDropped, "the server closed the connection");
        }
        mReceived.append(buffer, received);
    }
    const std::string early = mReceived.substr(0, std::min(mReceived.find_first_of("\r\n"), kMaxReplyBytes));
    Close();
    return Failure(kCommunicationError, "the server sent a reply before it was asked: " + early);
}

Outcome SmtpSession::Failure(int inCode, const std::string& inText)
{
    return Outcome{inCode, Masked(inText)};
}

Outcome SmtpSession::CurlFailure(int inCurlCode, const char* inErrorBuffer)
{
    std::string text = inErrorBuffer != nullptr && inErrorBuffer[0] != '\0'
                           ? std::string(inErrorBuffer)
                           : std::string(curl_easy_strerror(static_cast<CURLcode>(inCurlCode)));
    if (mAborted)
        return Failure(IPWORKS_ERROR_ABORTED_BY_EVENT, "the connection was aborted by an event handler");
    if (mCertificateRefused)
        return Failure(kCertificateRefused, "the server's certificate was refused: " + mCertificateStatus);
    switch (inCurlCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return Failure(kHostNotFound, text);
    case CURLE_COULDNT_CONNECT: {
        long error = 0;
        curl_easy_getinfo(static_cast<CURL*>(mCurl), CURLINFO_OS_ERRNO, &error);
        return Failure(ConnectFailureCode(error), text);
    }
    case CURLE_OPERATION_TIMEDOUT:
        return Failure(kTimedOut, text);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return Failure(kHandshakeFailed, text);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return Failure(kConnectionDropped, text);
    default:
        return Failure(kCommunicationError, text);
    }
}

void SmtpSession::NoteClientLine(const std::string& inLine)
{
    if (StartsWithIgnoringCase(inLine, "AUTH ")) {
        // The mechanism stays readable; what follows it and every answer to the server's
        // challenges carries the credentials.
        mMaskingLogin = true;
        const std::size_t mechanismEnd = inLine.find(' ', 5);
        Note(kClient, mechanismEnd == std::string::npos ? inLine : inLine.substr(0, mechanismEnd) + " ****");
        return;
    }
    Note(kClient, mMaskingLogin ? std::string("****") : inLine);
}

// A server may echo the password in a refusal: the last reply is as masked as the trail.
void SmtpSession::NoteServerLine(const std::string& inLine)
{
    mReplyLines += (mReplyLines.empty() ? "" : "\n") + Masked(inLine);
    if (inLine.size() < 4 || inLine[3] != '-') {
        mLastReply = mReplyLines;
        mReplyLines.clear();
        if (inLine.compare(0, 3, "334") != 0)
            mMaskingLogin = false;
    }
    Note(kServer, inLine);
}

void SmtpSession::NoteInformation(const std::string& inLine)
{
    Note(kInformation, inLine);
}

void SmtpSession::Note(int inDirection, const std::string& inLine)
{
    if (!mObserver.OnProtocolLine(inDirection, Masked(inLine)))
        mAborted = true;
}

// The password in each form the client sends it (as it is, and base64 alone or with the user
// name for AUTH PLAIN and LOGIN): a server may echo any of them.
std::string SmtpSession::Masked(const std::string& inLine) const
{
    if (mSecretForms.empty())
        return inLine;
    std::string text;
    std::size_t at = 0;
    while (at < inLine.size()) {
        const auto form = std::find_if(mSecretForms.begin(), mSecretForms.end(), [&](const std::string& f) {
            return inLine.compare(at, f.size(), f) == 0
                   && (f.size() >= kShortestMaskedAnywhere || IsWordAt(inLine, at, f.size()));
        });
        if (form != mSecretForms.end()) {
            text += "****";
            at += form->size();
        } else {
            text += inLine[at++];
        }
    }
    return text;
}

}  // namespace Mail
}  // namespace IPWorksKit
