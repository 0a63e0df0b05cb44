/*
 * Converts text between Qt's QString, QByteArray and QStringList and the foundation library's
 * GString, GBuffer, GInternedName, GPathName and GTable, in both directions. Strings cross as
 * UTF-16 units in the default Unicode encoding, while buffers and interned names cross as UTF-8
 * bytes. Each conversion that ends in a QString cuts the text at its first zero and turns CR LF
 * and lone CR into LF. GStringToQString does this on the QString, and GBufferToQString does it on
 * the raw bytes. The list, table, path and localized helpers are built on the single-item
 * conversions, so they share those rules.
 */
#include "network/support/QtConversions.h"

#include "foundation/core/GStringTables.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "network/support/TextWrapping.h"

namespace {

// indexOf gives -1 when the text holds no zero, and left(-1) returns the whole text, so such text
// is kept as it is. "ab\0c" gives "ab".
QString UpToFirstZero(const QString& text)
{
    return text.left(text.indexOf(QChar(0)));
}

// CR LF pairs must be replaced before lone CRs. Done the other way round, "\r\n" would become
// "\n\n". With this order, "a\r\nb\rc" becomes "a\nb\nc".
QString WithLineFeeds(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

GString QStringToGString(const QString& text, bool keep)
{
    // size() counts UTF-16 units, so a 3-character text is handed over as 6 bytes. The default
    // Unicode encoding reads those bytes, and keep is passed through unchanged.
    return GString(reinterpret_cast<const char*>(text.utf16()), text.size() * 2,
                   GUnicodeEncoding::GetDefault(), keep);
}

QString GStringToQString(const GString& text)
{
    GBuffer units;
    text.ConvertTo(units, GUnicodeEncoding::GetDefault());
    // Taken unit by unit: a leading U+FEFF is text here, not a byte-order mark.
    const QString converted(reinterpret_cast<const QChar*>(units.GetData()), units.GetLength() / 2);
    return WithLineFeeds(UpToFirstZero(converted));
}

GBuffer QStringToGBuffer(const QString& text)
{
    return GBuffer(text.toUtf8().constData());
}

QString GBufferToQString(const GBuffer& bytes)
{
    // Line ends are normalised on the UTF-8 bytes, which works because CR and LF never occur
    // inside a multi-byte UTF-8 sequence.
    QByteArray text = GBufferToQByteArray(bytes);
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    // fromUtf8 given only a pointer reads up to the first zero byte, so the text ends there, as it
    // does in GStringToQString.
    return QString::fromUtf8(text.constData());
}

GBuffer QByteArrayToGBuffer(const QByteArray& bytes)
{
    return GBuffer(bytes.constData(), bytes.size());
}

QByteArray GBufferToQByteArray(const GBuffer& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
}

GTable<GString> QStringListToGStringTable(const QStringList& list)
{
    GTable<GString> table;
    for (const QString& item : list)
        table.Append(QStringToGString(item, true));
    return table;
}

QStringList GStringTableToQStringList(const GTable<GString>& table)
{
    QStringList list;
    for (const GString& item : table)
        list << GStringToQString(item);
    return list;
}

GInternedName QStringToInternedName(const QString& text)
{
    GInternedName name;
    // A null QString leaves the name default-constructed, and InternedNameToQString turns that
    // back into a null QString. An empty but non-null text is interned like any other text.
    if (!text.isNull())
        InternName(name, QByteArrayToGBuffer(text.toUtf8()));
    return name;
}

QString InternedNameToQString(GInternedName name)
{
    // A name with no record converts to a null QString, which mirrors the null case in
    // QStringToInternedName.
    return name.record ? GBufferToQString(name.record->name) : QString();
}

GPathName QStringToGPathName(const QString& text, bool keep)
{
    return GPathName(QStringToGString(text, keep));
}

QString GPathNameToQString(const GPathName& path)
{
    return GStringToQString(path.GetPlatformText());
}

GTable<GPathName> QStringListToGPathNameTable(const QStringList& list)
{
    GTable<GPathName> table;
    for (const QString& item : list)
        table.Append(QStringToGPathName(item, true));
    return table;
}

QStringList GPathNameTableToQStringList(const GTable<GPathName>& table)
{
    QStringList list;
    for (const GPathName& item : table)
        list << GPathNameToQString(item);
    return list;
}

QString GetLocalizedQString(int32 id)
{
    return GStringToQString(GetLocalizedString(id));
}

QStringList GetLocalizedQStringList(int32 firstID)
{
    return GStringTableToQStringList(GetLocalizedStringList(firstID));
}

QString GetLocalizedWrappedQString(int32 id)
{
    return NormalizeAndWrapText(GetLocalizedQString(id));
}
