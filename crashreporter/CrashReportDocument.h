#pragma once

#include <QByteArray>
#include <QString>

// The XML document uploaded beside a crash dump: what the dump does not hold.

// The values of one report, as plain text; every one is escaped on its way into the document.
struct CrashReportValues {
    QString crashTime;  // when the report was written, UTC, "yyyy-MM-ddThh:mm:ssZ"
    QString os;
    QString osVersion;
    QString comments;
    QString email;
    QString appName;
    QString appVersion;
    QString buildNumber;
};

// The document with its placeholders ("#COMMENTS" ...): ten lines, no declaration.
extern const char kCrashReportTemplate[];

// The name the report gives the operating system.
extern const char kCrashReportOSName[];

// "&", "<", ">", "'" and '"' become entities; characters XML cannot carry (controls other than
// tab, line feed and carriage return, lone surrogates, U+FFFE and U+FFFF) are dropped.
QString EscapeXml(const QString& text);

// The template with each placeholder replaced by its escaped value, in one pass over the
// template: text inside a value is never taken for a placeholder.
QString BuildCrashReport(const CrashReportValues& values);

// Creates a new file at path with mode 0600 and writes the bytes. An existing file or link at path
// is left alone and gives false; a failed write removes the file again and gives false. On failure
// outError (when given) says why, as the system does ("No space left on device").
bool WriteNewPrivateFile(const QString& path, const QByteArray& bytes, QString* outError = nullptr);
