#include "helper/app/BrowserOrigin.h"

#include <QByteArray>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <unicode/uidna.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// UTS #46 as the URL standard asks of browsers: no transitional mappings ("straße" is not
// "strasse"), bidi and joiner rules checked, hyphens and DNS lengths not.
constexpr uint32_t kIdnaOptions = UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ;
constexpr uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG
                                        | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN
                                        | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// The name's ASCII form, lower case; empty when it has none. Qt's own conversion maps as IDNA 2003
// did, which browsers no longer do.
QString AsciiName(const QByteArray& name)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(uidna_openUTS46(kIdnaOptions, &status),
                                                              &uidna_close);
    if (U_FAILURE(status))
        return QString();
    QByteArray ascii(name.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna.get(), name.constData(), name.size(), ascii.data(),
                                                  ascii.size(), &info, &status);
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0 || length <= 0)
        return QString();
    return QString::fromLatin1(ascii.constData(), length);
}

// A part of an IPv4 address as the URL standard reads it: decimal, octal after "0", hexadecimal after
// "0x"; none when it is no number. Values beyond 32 bits stay beyond them.
std::optional<quint64> Ipv4Number(QString part)
{
    if (part.isEmpty())
        return std::nullopt;
    int radix = 10;
    if (part.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        part = part.mid(2);
        radix = 16;
    } else if (part.size() > 1 && part.startsWith(QLatin1Char('0'))) {
        part = part.mid(1);
        radix = 8;
    }
    quint64 value = 0;
    for (const QChar c : part) {
        const int digit = c.isDigit() && c.unicode() < 0x80 ? c.digitValue()
                          : radix == 16 && QStringLiteral("abcdefABCDEF").contains(c)
                              ? c.toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0 || digit >= radix)
            return std::nullopt;
        value = std::min<quint64>(value * radix + digit, quint64(1) << 40);
    }
    return value;
}

// Whether a browser reads the name as an IPv4 address: its last label is made of digits, or is a
// number. labels: a final empty one left out.
bool EndsInANumber(const QStringList& labels)
{
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]+$"));
    return kDigits.match(labels.last()).hasMatch() || Ipv4Number(labels.last()).has_value();
}

// The IPv4 address of a name that ends in a number, as a browser writes it; empty when it is none.
// labels: a final empty one left out.
QString Ipv4Address(const QStringList& labels)
{
    if (labels.size() > 4)
        return QString();
    quint64 address = 0;
    for (int i = 0; i < labels.size(); ++i) {
        const std::optional<quint64> number = Ipv4Number(labels[i]);
        const bool last = i == labels.size() - 1;
        if (!number || (!last && *number > 255))
            return QString();
        if (last && *number >= (quint64(1) << (8 * (5 - labels.size()))))
            return QString();
        address += last ? *number : *number << (8 * (3 - i));
    }
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

// An IPv6 address as a browser writes it: eight groups of hexadecimal digits in lower case without
// leading zeros, the first longest run of two or more zero groups as "::", never a dotted IPv4 part
// ("::ffff:127.0.0.1" is "[::ffff:7f00:1]"). Empty when the text is no IPv6 address (a zone included).
QString Ipv6Address(const QString& text)
{
    QUrl url;
    url.setHost(text, QUrl::StrictMode);
    const QHostAddress address(text);
    if (!url.isValid() || url.host().isEmpty() || text.contains(QLatin1Char('%'))
        || address.protocol() != QAbstractSocket::IPv6Protocol)
        return QString();
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    int runStart = -1;
    int runLength = 1;
    for (int start = 0; start < 8; ++start) {
        int length = 0;
        while (start + length < 8 && bytes[2 * (start + length)] == 0 && bytes[2 * (start + length) + 1] == 0)
            ++length;
        if (length > runLength) {
            runStart = start;
            runLength = length;
        }
    }
    QString written = QStringLiteral("[");
    for (int group = 0; group < 8; ++group) {
        if (group == runStart) {
            written += group == 0 ? QStringLiteral("::") : QStringLiteral(":");
            group += runLength - 1;
            continue;
        }
        written += QString::number(bytes[2 * group] << 8 | bytes[2 * group + 1], 16);
        if (group < 7)
            written += QLatin1Char(':');
    }
    return written + QLatin1Char(']');
}

// The host as a browser reads it in a page's address (the URL standard's host parser): an IPv6
// address in brackets as Qt writes it; else the name percent-decoded, in its ASCII form, without
// a code point that no host may hold, and read as an IPv4 address when it ends in a number. Empty
// when the address can have no such host.
QString BrowserHost(const QString& host)
{
    if (host.startsWith(QLatin1Char('[')))
        return Ipv6Address(host.mid(1, host.size() - 2));
    const QString ascii = AsciiName(QByteArray::fromPercentEncoding(host.toUtf8()));
    static const QRegularExpression kForbidden(QStringLiteral("[\\x00-\\x20\\x7F#%/:<>?@\\[\\\\\\]^|]"));
    if (ascii.isEmpty() || kForbidden.match(ascii).hasMatch())
        return QString();
    QStringList labels = ascii.split(QLatin1Char('.'));
    if (labels.size() > 1 && labels.last().isEmpty())
        labels.removeLast();
    return EndsInANumber(labels) ? Ipv4Address(labels) : ascii;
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
    const QString host = BrowserHost(parts.captured(2));
    const QString port = parts.captured(3);
    bool isNumber = port.isEmpty();
    const int portNumber = port.isEmpty() ? DefaultPort(scheme) : port.toInt(&isNumber);
    if (host.isEmpty() || !isNumber || portNumber > 65535)
        return QString();
    const QString origin = scheme + QLatin1String("://") + host;
    return portNumber == DefaultPort(scheme) ? origin
                                             : origin + QLatin1Char(':') + QString::number(portNumber);
}

QString ExtensionOrigin(const QString& address)
{
    static const QRegularExpression kExtension(
        QStringLiteral("^((?:chrome|moz)-extension)://([A-Za-z0-9-]+)(?:/.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch parts = kExtension.match(address.trimmed());
    return parts.hasMatch() ? parts.captured(1).toLower() + QLatin1String("://") + parts.captured(2)
                            : QString();
}
