/*
 * Turns OpenSSL certificate data into std::string: a name is printed in RFC 2253 form into a
 * memory BIO and copied out, and a certificate is DER-encoded by first asking for its length and
 * then writing into a string of that size.
 */
#include "platform/ipworks/KitCertificateText.h"

#include <openssl/bio.h>

#include <algorithm>

namespace IPWorksKit {

std::string CertificateNameText(const X509_NAME* inName)
{
    BIO* memory = BIO_new(BIO_s_mem());
    if (memory == nullptr)
        return std::string();
    X509_NAME_print_ex(memory, inName, 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory, &data);
    std::string text(data, static_cast<std::size_t>(std::max(0L, length)));
    BIO_free(memory);
    return text;
}

std::string CertificateDERBytes(X509* inCertificate)
{
    // With a null output pointer, i2d_X509 only returns the encoded size; the second call writes
    // exactly that many bytes into the buffer.
    const int length = i2d_X509(inCertificate, nullptr);
    if (length <= 0)
        return std::string();
    std::string bytes(static_cast<std::size_t>(length), '\0');
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    i2d_X509(inCertificate, &out);
    return bytes;
}

}  // namespace IPWorksKit
