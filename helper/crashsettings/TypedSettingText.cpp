#include "helper/crashsettings/TypedSettingText.h"

#include <QFile>

namespace {

// Whether Qt's reading would cut the value at a ";" or split it at a ",": one outside quotes.
bool HasSeparatorOutsideQuotes(const QString& inValue)
{
    bool quoted = false;
    for (int i = 0; i < inValue.size(); ++i) {
        const QChar c = inValue[i];
        if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char(';') || c == QLatin1Char(',')))
            return true;
    }
    return false;
}

}  // namespace

QString RawSettingValue(const QString& file, const QString& key)
{
    QFile settings(file);
    if (!settings.open(QIODevice::ReadOnly))
        return QString();
    QString value;
    bool inGeneral = true;  // lines before any section belong to [General]
    for (const QByteArray& bytes : settings.readAll().split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGeneral = line.compare(QLatin1String("[General]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (inGeneral && equals > 0 && line.left(equals).trimmed() == key)
            value = line.mid(equals + 1).trimmed();
    }
    return value;
}

TypedSettingText JudgeTypedText(const QString& key, const QString& file, const QString& rawValue,
                                const QVariant& qtValue, const QString& defaultValue)
{
    const bool cutByQt = HasSeparatorOutsideQuotes(rawValue);
    if (!cutByQt && qtValue.type() == QVariant::String)
        return {qtValue.toString(), QString()};
    if (cutByQt && !rawValue.contains(QLatin1Char('"')) && !rawValue.contains(QLatin1Char('\\')))
        return {rawValue, QString()};
    return {defaultValue,
            QStringLiteral("the setting \"%1\" in %2 could not be read as text: write a value with \";\" or "
                           "\",\" in double quotes, a quote in it as \\\" and a backslash as \\\\")
                .arg(key, file)};
}
