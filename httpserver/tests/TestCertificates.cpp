#include "httpserver/tests/TestCertificates.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace httptest {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(bool done, const char* step)
{
    if (!done)
        throw std::runtime_error(std::string("making test certificates: ") + step);
}

Key NewKey()
{
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    Check(key != nullptr, "key");
    return key;
}

// Self-signed, valid from an hour ago for a day.
Certificate SelfSigned(EVP_PKEY* key, const char* commonName, const char* altName, long serial)
{
    Certificate certificate(X509_new(), X509_free);
    X509* cert = certificate.get();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    for (const auto& extension : {std::make_pair(NID_basic_constraints, "critical,CA:TRUE"),
                                  std::make_pair(NID_subject_alt_name, altName)}) {
        X509_EXTENSION* made = X509V3_EXT_conf_nid(nullptr, &context, extension.first, extension.second);
        Check(made != nullptr, "extension");
        X509_add_ext(cert, made, -1);
        X509_EXTENSION_free(made);
    }
    Check(X509_sign(cert, key, EVP_sha256()) > 0, "signature");
    return certificate;
}

// Writes through a stdio file, as the PEM writers want.
template <class Write>
void WritePem(const std::string& path, Write write)
{
    std::unique_ptr<FILE, decltype(&fclose)> file(fopen(path.c_str(), "w"), fclose);
    Check(file != nullptr && write(file.get()) == 1, path.c_str());
}

void WriteKey(const std::string& path, EVP_PKEY* key, const char* password)
{
    WritePem(path, [&](FILE* file) {
        return PEM_write_PrivateKey(file, key, password ? EVP_aes_256_cbc() : nullptr, nullptr, 0, nullptr,
                                    const_cast<char*>(password));
    });
}

std::string DhGroupPem()
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr), EVP_PKEY_CTX_free);
    char group[] = "ffdhe2048";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
                                 OSSL_PARAM_construct_end()};
    EVP_PKEY* made = nullptr;
    Check(context && EVP_PKEY_paramgen_init(context.get()) == 1
              && EVP_PKEY_CTX_set_params(context.get(), params) == 1
              && EVP_PKEY_paramgen(context.get(), &made) == 1,
          "DH parameters");
    Key parameters(made, EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> memory(BIO_new(BIO_s_mem()), BIO_free);
    Check(PEM_write_bio_Parameters(memory.get(), parameters.get()) == 1, "DH parameters text");
    char* text = nullptr;
    const long size = BIO_get_mem_data(memory.get(), &text);
    return std::string(text, static_cast<std::size_t>(size));
}

}  // namespace

TestCertificates::TestCertificates() : mFolder("travok-certificates"), mDhParameters(DhGroupPem())
{
    const Key serverKey = NewKey();
    const Certificate server = SelfSigned(serverKey.get(), "127.0.0.1", "IP:127.0.0.1", 1);
    WriteKey(ServerKey(), serverKey.get(), nullptr);
    WriteKey(EncryptedServerKey(), serverKey.get(), kKeyPassword);
    WritePem(ServerCertificate(), [&](FILE* file) { return PEM_write_X509(file, server.get()); });

    const Key clientKey = NewKey();
    const Certificate client = SelfSigned(clientKey.get(), "test client", "email:client@example.org", 2);
    WriteKey(ClientKey(), clientKey.get(), nullptr);
    WritePem(ClientCertificate(), [&](FILE* file) { return PEM_write_X509(file, client.get()); });
}

}  // namespace httptest
