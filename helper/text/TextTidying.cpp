#include "helper/text/TextTidying.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

void ReplaceCharacters(QString& ioText, const QString& inCharacters)
{
    for (QChar& c : ioText)
        if (inCharacters.contains(c))
            c = QLatin1Char('_');
}

QString FormD(const QString& inText)
{
    return inText.normalized(QString::NormalizationForm_D);
}

}  // namespace

void ReplaceControlCharacters(QString& ioText)
{
    for (QChar& c : ioText)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
}

QString ReplaceUnsafeFileNameCharacters(const QString& inText)
{
    QString text = inText;
    ReplaceControlCharacters(text);
    ReplaceCharacters(text, QString(QChar(0xFFFD)) + QChar(0xFFFC));
    return text;
}

QString SanitizeFileName(const QString& inText)
{
    return FormD(ReplaceUnsafeFileNameCharacters(inText));
}

QByteArray SanitizeFileNameUtf8(const QString& inText)
{
    return SanitizeFileName(inText).toUtf8();
}

QString SanitizeMacFileName(const QString& inText)
{
    QString text = ReplaceUnsafeFileNameCharacters(inText);
    ReplaceCharacters(text, QStringLiteral(":/"));
    return FormD(text);
}

void ReplaceWindowsReservedCharacters(QString& ioText)
{
    ReplaceCharacters(ioText, QStringLiteral("*\"<>|"));
    static const QRegularExpression sLongPathPrefix(QStringLiteral("^\\\\\\\\\\?\\\\"));
    const QRegularExpressionMatch prefix = sLongPathPrefix.match(ioText);
    const int keep = prefix.hasMatch() ? prefix.capturedLength() : 0;
    for (int i = keep; i < ioText.size(); ++i)
        if (ioText[i] == QLatin1Char('?'))
            ioText[i] = QLatin1Char('_');
}

QString SanitizeWindowsFileName(const QString& inText)
{
    QString text = ReplaceUnsafeFileNameCharacters(inText);
    ReplaceWindowsReservedCharacters(text);
    ReplaceCharacters(text, QStringLiteral(":/\\"));
    return FormD(text);
}

QString SanitizeWindowsPath(const QString& inText)
{
    QString text = ReplaceUnsafeFileNameCharacters(inText);
    ReplaceWindowsReservedCharacters(text);
    return FormD(text);
}

QString UnhidePathComponents(const QString& inPath)
{
    QStringList components = inPath.split(QLatin1Char('/'));
    for (QString& component : components)
        if (component.startsWith(QLatin1Char('.')))
            component[0] = QLatin1Char('_');
    return components.join(QLatin1Char('/'));
}
