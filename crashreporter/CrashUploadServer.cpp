#include "crashreporter/CrashUploadServer.h"

#include "base/EscapedText.h"
#include "helper/crashsettings/CrashReporterSettings.h"

namespace {

// The text of the setting; a problem with it is noted in ioUnreadable.
QString ReadText(const char* inKey, const char* inDefault, QString& ioUnreadable)
{
    const TypedSettingText stored = GetCrashReporterText(inKey, QString::fromUtf8(inDefault));
    if (!stored.problem.isEmpty() && ioUnreadable.isEmpty())
        ioUnreadable = stored.problem;
    return stored.text;
}

// The stored value as Qt reads it. A settings file that may set it and cannot be read is noted in
// ioUnreadable, as for a text.
QVariant ReadStored(const QString& inKey, const QVariant& inDefault, QString& ioUnreadable)
{
    QString problem;
    const QVariant stored = GetCrashReporterSetting(inKey, inDefault, problem);
    if (!problem.isEmpty() && ioUnreadable.isEmpty())
        ioUnreadable = problem;
    return stored;
}

int ReadNumber(const char* inKey, int inDefault, int inLowest, int inHighest, QString& ioUnreadable)
{
    bool ok = false;
    const int value = ReadStored(QString::fromLatin1(inKey), inDefault, ioUnreadable).toInt(&ok);
    return ok && value >= inLowest && value <= inHighest ? value : inDefault;
}

// The stored port. Any other value than a port is noted in ioUnreadable, so that nothing is sent:
// the default port in its place would send the dump and the account's password to whatever
// listens there.
int ReadPort(QString& ioUnreadable)
{
    const QString key = QString::fromLatin1(CrashReporterSettings::kCrashUploadPort);
    const QVariant stored = ReadStored(key, QVariant(), ioUnreadable);
    if (!stored.isValid())
        return CrashUploadSettings::kDefaultPort;
    bool ok = false;
    const int port = stored.toInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        return port;
    // "21,2121" reads as a list. Qt reads the bytes as Latin-1: the text is named as typed, in UTF-8.
    const QString read = stored.type() == QVariant::StringList ? stored.toStringList().join(QLatin1Char(','))
                                                               : stored.toString();
    const TypedSettingText asTyped = GetCrashReporterText(CrashReporterSettings::kCrashUploadPort, read);
    const QString typed = asTyped.problem.isEmpty() ? asTyped.text : read;
    if (ioUnreadable.isEmpty())
        ioUnreadable = QStringLiteral(
                           "the setting \"%1\" in %2 holds \"%3\", which is no port (a number from 1 to "
                           "65535)")
                           .arg(key, CrashReporterSettingFile(key),
                                QString::fromStdString(travok::text::EscapedText(typed.toStdString())));
    return CrashUploadSettings::kDefaultPort;
}

}  // namespace

CrashUploadServer ReadCrashUploadServer()
{
    using namespace CrashUploadSettings;
    using namespace CrashReporterSettings;
    CrashUploadServer server;
    server.host = ReadText(kCrashUploadHost, kDefaultHost, server.unreadable);
    server.user = ReadText(kCrashUploadUser, kDefaultUser, server.unreadable);
    server.password = ReadText(kCrashUploadPassword, kDefaultPassword, server.unreadable);
    server.port = ReadPort(server.unreadable);
    server.timeoutSeconds =
        ReadNumber(kCrashUploadTimeout, kDefaultTimeoutSeconds, 1, 24 * 60 * 60, server.unreadable);
    return server;
}
