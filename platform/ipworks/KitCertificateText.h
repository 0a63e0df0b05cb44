#pragma once

#include <openssl/x509.h>

#include <string>

namespace IPWorksKit {

// A certificate name (subject or issuer) as one line in the RFC 2253 form.
std::string CertificateNameText(const X509_NAME* inName);
// The certificate's DER bytes; empty when it cannot be encoded.
std::string CertificateDERBytes(X509* inCertificate);

}  // namespace IPWorksKit
