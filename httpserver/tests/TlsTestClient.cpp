#include "httpserver/tests/TlsTestClient.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <climits>

namespace httptest {

namespace {

std::string LastTlsError(const char* step)
{
    const unsigned long error = ERR_get_error();
    char text[256] = "";
    if (error != 0)
        ERR_error_string_n(error, text, sizeof text);
    return std::string(step) + ": " + text;
}

}  // namespace

TlsClient::TlsClient(unsigned short port, const TlsClientOptions& options)
    : Client(port), mContext(SSL_CTX_new(TLS_client_method()), SSL_CTX_free), mSsl(nullptr, SSL_free)
{
    SSL_CTX* context = mContext.get();
    SSL_CTX_set_min_proto_version(context, options.minVersion);
    SSL_CTX_set_max_proto_version(context, options.maxVersion);
    // The server closes without a closing handshake: that is an end, not an error.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (!options.cipherList.empty())
        SSL_CTX_set_cipher_list(context, options.cipherList.c_str());
    if (!options.trustedCertificate.empty()) {
        SSL_CTX_load_verify_locations(context, options.trustedCertificate.c_str(), nullptr);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    }
    if (!options.certificateFile.empty()) {
        SSL_CTX_use_certificate_chain_file(context, options.certificateFile.c_str());
        SSL_CTX_use_PrivateKey_file(context, options.keyFile.c_str(), SSL_FILETYPE_PEM);
    }
    mSsl.reset(SSL_new(context));
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(mSsl.get()), "127.0.0.1");
    SSL_set_fd(mSsl.get(), Socket());
    ERR_clear_error();
    mConnected = SSL_connect(mSsl.get()) == 1;
    if (!mConnected)
        mFailure = LastTlsError("handshake");
}

TlsClient::~TlsClient() = default;

std::string TlsClient::Version() const
{
    return SSL_get_version(mSsl.get());
}

long TlsClient::Transmit(const char* bytes, std::size_t size)
{
    if (!mConnected)
        return -1;
    const int n = SSL_write(mSsl.get(), bytes, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
    return n > 0 ? n : -1;
}

long TlsClient::Receive(char* bytes, std::size_t size)
{
    if (!mConnected)
        return 0;
    const int n = SSL_read(mSsl.get(), bytes, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
    if (n > 0)
        return n;
    const int error = SSL_get_error(mSsl.get(), n);
    // The socket's receive time-out passed.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return -1;
    return 0;  // closed, reset or ended by an alert
}

Reply TlsExchange(unsigned short port, const std::string& request, const TlsClientOptions& options)
{
    TlsClient client(port, options);
    client.Send(request);
    return client.Read();
}

}  // namespace httptest
