#include "helper/app/HelperSettings.h"
#include "helper/app/BrowserOrigin.h"
#include "helper/crashsettings/CrashReporterSettings.h"
#include "helper/crashsettings/SettingsFiles.h"
#include "helper/crashsettings/SettingsScan.h"
#include "helper/crashsettings/TypedSettingText.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace HelperSettings {

namespace {

QStringList FilesOf(const char* application)
{
    return SettingsFiles(QString::fromLatin1(kOrganization), QString::fromLatin1(application));
}

// The value of the first file that holds the key.
QVariant ReadValue(const char* application, const char* key)
{
    // Qt reads a file only once the scan found it regular and holding the key: Qt would wait on a FIFO.
    for (const QString& path : FilesOf(application))
        if (ReadSettingsFile(path).text.Find(QString::fromLatin1(key)))
            return QSettings(path, QSettings::IniFormat).value(QString::fromLatin1(key));
    return QVariant();
}

// The helper's store, then the workflow server's when the first gives nothing.
template <class Value, class Reader>
Value ReadWithFallBack(const char* key, Reader read)
{
    const Value own = read(ReadValue(kHelperApplication, key));
    if (own != Value())
        return own;
    return read(ReadValue(kServerApplication, key));
}

}  // namespace

bool ReadQAEnableCrash()
{
    return ReadWithFallBack<bool>(kQAEnableCrash, [](const QVariant& value) { return value.toBool(); });
}

quint32 ReadDebugLogging()
{
    return ReadWithFallBack<quint32>(kDebugLogging, [](const QVariant& value) { return value.toUInt(); });
}

bool ReadAllowAnyOrigin()
{
    return ReadWithFallBack<bool>(kAllowAnyOrigin, [](const QVariant& value) { return value.toBool(); });
}

namespace {

// An entry of "AllowedOrigins" and the line that lists it.
struct OriginEntry {
    QString text;
    int line = 0;
};

// The entries one file lists: a list, or one text with the entries separated by commas or blanks.
// Read as Qt reads the value, its bytes as UTF-8, as an administrator types an international host (Qt
// would read them as Latin-1); a byte that is no UTF-8 is kept, for the start's message to show it.
std::vector<OriginEntry> OriginEntriesIn(const SettingsFile& file)
{
    std::vector<OriginEntry> entries;
    const SettingLine* line = file.text.Find(QString::fromLatin1(kAllowedOrigins));
    if (line == nullptr)
        return entries;
    const QtSettingValue value =
        ReadQtSettingValue(file.text.bytes, line->valueStart, line->valueEnd, true, true);
    static const QRegularExpression kSeparators(QStringLiteral("[,\\s]+"));
    for (const QString& text : value.texts)
        for (const QString& entry : text.split(kSeparators, Qt::SkipEmptyParts))
            if (std::none_of(entries.begin(), entries.end(),
                             [&](const OriginEntry& listed) { return listed.text == entry; }))
                entries.push_back({entry, line->firstLine});
    return entries;
}

// What a browser sends for the entry; empty when it sends nothing that the entry could be, as for one
// with bytes that are no UTF-8 text.
QString OriginOf(const QString& entry)
{
    if (HoldsOddBytes(entry))
        return QString();
    const QString origin = BrowserOrigin(entry);
    return origin.isEmpty() ? ExtensionOrigin(entry) : origin;
}

// Each file once: the organisation's files belong to every store.
QStringList FilesOfEveryStore()
{
    QStringList files;
    for (const char* application : {kHelperApplication, kServerApplication})
        files << FilesOf(application);
    files << SettingsFiles(QString::fromLatin1(CrashReporterSettings::kOrganization),
                           QString::fromLatin1(CrashReporterSettings::kApplication));
    files.removeDuplicates();
    return files;
}

}  // namespace

AllowedOrigins ReadAllowedOrigins()
{
    AllowedOrigins allowed;
    for (const char* application : {kHelperApplication, kServerApplication})
        for (const QString& path : FilesOf(application)) {
            const SettingsFile file = ReadSettingsFile(path);
            allowed.incomplete = allowed.incomplete || !file.unreadable.isEmpty();
            for (const OriginEntry& entry : OriginEntriesIn(file)) {
                // No browser sends an origin with a "*": a page's origin names its own host.
                const bool wildcard = entry.text.contains(QLatin1Char('*'));
                const std::string origin = wildcard ? std::string() : OriginOf(entry.text).toStdString();
                if (origin.empty())
                    allowed.unusable.push_back({entry.text, path, entry.line, wildcard});
                else if (std::find(allowed.origins.begin(), allowed.origins.end(), origin)
                         == allowed.origins.end())
                    allowed.origins.push_back(origin);
            }
        }
    return allowed;
}

QStringList SettingsFileProblems()
{
    QStringList problems;
    for (const QString& path : FilesOfEveryStore())
        problems << UnreadSettings(ReadSettingsFile(path));
    return problems;
}

QString StoreAllowedOrigin(const QString& origin)
{
    const QString file = UserFilePath();
    for (const OriginEntry& entry : OriginEntriesIn(ReadSettingsFile(file)))
        if (OriginOf(entry.text) == origin)
            return QString();
    // Only the origin is added: the entries there keep their bytes, and the file's other values and a
    // note after the list, where Qt ends its value ("...";old list), stay as they were typed.
    return AddListEntry(file, QString::fromLatin1(kAllowedOrigins), origin.toUtf8());
}

QString UserFilePath()
{
    return FilesOf(kHelperApplication).first();
}

}  // namespace HelperSettings
