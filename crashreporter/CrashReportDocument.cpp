/*
 * Builds the XML text of a crash report and writes bytes to a new file that only its owner can
 * read. BuildCrashReport scans the fixed template for '#' and puts the value of each known
 * placeholder in its place, passed through EscapeXml. EscapeXml keeps well-formed surrogate pairs,
 * drops characters XML 1.0 does not allow, and uses AppendEscaped to turn the five markup
 * characters into entities. WriteNewPrivateFile will not reuse or follow an existing path, and it
 * removes its own file again if writing or closing fails.
 */
#include "crashreporter/CrashReportDocument.h"

#include "foundation/core/PUNIXDescriptor.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char kCrashReportTemplate[] =
    "<AdditionalInfo crashTime=\"#CRASH_TIME\" OS=\"#OS\">\n"
    "   <OSVersion>#_OS_VERSION</OSVersion>\n"
    "   <Comments>#COMMENTS</Comments>\n"
    "   <Email>#EMAIL</Email>\n"
    "   <AppInfo>\n"
    "       <AppName>#APP_NAME</AppName>\n"
    "       <AppVersion>#APP_VERSION</AppVersion>\n"
    "       <BuildNumber>#BUILD_NUMBER</BuildNumber>\n"
    "   </AppInfo>\n"
    "</AdditionalInfo>";

// The report names the system it was written on.
const char kCrashReportOSName[] = "Linux";

namespace {

// XML 1.0 Char, for a character of the Basic Multilingual Plane (surrogates are handled apart).
bool IsXmlCharacter(char16_t c)
{
    // Control characters other than tab, newline and carriage return are rejected, as are U+FFFE
    // and U+FFFF: U+0001 is dropped, while U+00E9 is kept.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

void AppendEscaped(QString& out, QChar c)
{
    switch (c.unicode()) {
    case '&':
        out += QLatin1String("&amp;");
        break;
    case '<':
        out += QLatin1String("&lt;");
        break;
    case '>':
        out += QLatin1String("&gt;");
        break;
    case '\'':
        out += QLatin1String("&apos;");
        break;
    case '"':
        out += QLatin1String("&quot;");
        break;
    default:
        out += c;
    }
}

}  // namespace

QString EscapeXml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A matched pair is copied unchanged. A lone surrogate is dropped: "a", then U+D800 alone,
        // then "b" gives "ab".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (!c.isSurrogate() && IsXmlCharacter(c.unicode())) {
            AppendEscaped(out, c);
        }
    }
    return out;
}

QString BuildCrashReport(const CrashReportValues& values)
{
    const struct {
        QLatin1String placeholder;
        const QString& value;
    } kFields[] = {
        {QLatin1String("#CRASH_TIME"), values.crashTime},
        {QLatin1String("#OS"), values.os},
        {QLatin1String("#_OS_VERSION"), values.osVersion},
        {QLatin1String("#COMMENTS"), values.comments},
        {QLatin1String("#EMAIL"), values.email},
        {QLatin1String("#APP_NAME"), values.appName},
        {QLatin1String("#APP_VERSION"), values.appVersion},
        {QLatin1String("#BUILD_NUMBER"), values.buildNumber},
    };
    const QString text = QString::fromLatin1(kCrashReportTemplate);
    QString out;
    int copied = 0;
    // A '#' that starts no placeholder stays in the text. Values are appended to out, not to text,
    // so a '#' inside a value is never taken for a placeholder.
    for (int at = text.indexOf('#'); at >= 0; at = text.indexOf('#', at + 1)) {
        for (const auto& field : kFields) {
            if (text.midRef(at).startsWith(field.placeholder)) {
                // Copies the template text between the end of the last placeholder and this one.
                out += text.midRef(copied, at - copied);
                out += EscapeXml(field.value);
                copied = at + field.placeholder.size();
                break;
            }
        }
    }
    // Adds the template text after the last placeholder, or the whole template if none matched.
    out += text.midRef(copied);
    return out;
}

bool WriteNewPrivateFile(const QString& path, const QByteArray& bytes, QString* outError)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL fails if the path already exists, and O_NOFOLLOW fails if its last part is a symbolic
    // link, so only a file created by this call is written.
    PUNIXDescriptor file(
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    bool written = file.Get() >= 0;
    // The result of close is checked too, since a write error can come up only at close. On any
    // failure, the partly written file is unlinked.
    if (written
        && !(PUNIXWriteAll(file.Get(), bytes.constData(), size_t(bytes.size()))
             && ::close(file.Take()) == 0)) {
        // Saved before unlink, which may change errno, so the message describes the write or close
        // that failed.
        const int error = errno;
        ::unlink(name.constData());
        errno = error;
        written = false;
    }
    // When open itself failed, errno still holds open's error. outError may be null.
    if (!written && outError)
        *outError = QString::fromLocal8Bit(std::strerror(errno));
    return written;
}
