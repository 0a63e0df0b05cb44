#include "helper/app/BrowserOrigin.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QUrl>

#include <unicode/uidna.h>

#include <memory>

namespace {

// UTS #46 as the URL standard asks of browsers: no transitional mappings ("straße" is not
// "strasse"), bidi and joiner rules checked, hyphens and DNS lengths not.
constexpr uint32_t kIdnaOptions = UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ;
constexpr uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG
                                        | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN
                                        | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// The host's ASCII form, lower case; empty when it has none. Qt's own conversion maps as IDNA 2003
// did, which browsers no longer do.
QString AsciiHost(const QString& host)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(uidna_openUTS46(kIdnaOptions, &status),
                                                              &uidna_close);
    if (U_FAILURE(status))
        return QString();
    const QByteArray name = host.toUtf8();
    QByteArray ascii(name.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna.get(), name.constData(), name.size(), ascii.data(),
                                                  ascii.size(), &info, &status);
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0 || length <= 0)
        return QString();
    return QString::fromLatin1(ascii.constData(), length);
}

int DefaultPort(const QString& scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

}  // namespace

QString BrowserOrigin(const QString& address)
{
    // Scheme, user information, host as written (Qt would convert an international one before it can
    // be read), port, and the rest of the address.
    static const QRegularExpression kParts(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://(?:[^/?#]*@)?(\\[[^\\]/?#]*\\]|[^/"
                       "?#:@\\[\\]]*)(?::([0-9]*))?([/?#].*)?$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch parts = kParts.match(address.trimmed());
    const QString scheme = parts.captured(1).toLower();
    if (!parts.hasMatch() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    const QString host = parts.captured(2);
    const QString port = parts.captured(3);
    QUrl origin;
    origin.setScheme(scheme);
    if (host.startsWith(QLatin1Char('[')))
        origin.setHost(host.mid(1, host.size() - 2), QUrl::StrictMode);
    else
        origin.setHost(AsciiHost(host), QUrl::StrictMode);
    bool isNumber = port.isEmpty();
    const int portNumber = port.isEmpty() ? DefaultPort(scheme) : port.toInt(&isNumber);
    if (!isNumber || portNumber > 65535)
        return QString();
    origin.setPort(portNumber == DefaultPort(scheme) ? -1 : portNumber);
    if (!origin.isValid() || origin.host().isEmpty())
        return QString();
    return origin.toString(QUrl::FullyEncoded);
}
