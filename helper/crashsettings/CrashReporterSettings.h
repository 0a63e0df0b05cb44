#pragma once

// The crash reporter's settings domain, shared by Travok_Helper (which reads
// "DisableCrashHandler") and VelmoraCrashReporter (which keeps its behaviour and the user's
// e-mail address there). Depends on Qt Core only, so that both programs can link it.

#include "helper/crashsettings/TypedSettingText.h"

#include <QString>
#include <QVariant>

namespace CrashReporterSettings {

// QSettings organisation and application of the domain; the application is also the name of
// the reporter's program.
inline constexpr char kOrganization[] = "Velmora";
inline constexpr char kApplication[] = "VelmoraCrashReporter";
inline constexpr char kReporterProgramName[] = "VelmoraCrashReporter";

// Keys.
inline constexpr char kReporterBehavior[] = "ReporterBehavior";        // text, default kAskUser
inline constexpr char kEmailForCrashReport[] = "EmailForCrashReport";  // text, default empty
inline constexpr char kDisableCrashHandler[] = "DisableCrashHandler";  // bool, default false
inline constexpr char kGenerateFullDump[] = "GenerateFullDump";        // defined, used by neither program

// The reporter's upload account, each defaulting to its built-in value.
inline constexpr char kCrashUploadHost[] = "CrashUploadHost";          // text
inline constexpr char kCrashUploadUser[] = "CrashUploadUser";          // text
inline constexpr char kCrashUploadPassword[] = "CrashUploadPassword";  // text
inline constexpr char kCrashUploadPort[] = "CrashUploadPort";          // number, 1..65535
inline constexpr char kCrashUploadTimeout[] = "CrashUploadTimeout";    // seconds

// Values of kReporterBehavior.
inline constexpr char kAskUser[] = "Ask user";
inline constexpr char kAlways[] = "Always";
inline constexpr char kNever[] = "Never";

// Older long values, each standing for a short one.
inline constexpr char kAskUserLong[] = "Ask user to send Crash Reports";
inline constexpr char kAlwaysLong[] = "Send Crash Reports";
inline constexpr char kNeverLong[] = "Don't send Crash Reports";

}  // namespace CrashReporterSettings

// The stored value of key, or defaultValue when the key is absent. Each call reads through a
// settings object of its own.
QVariant GetCrashReporterSetting(const QString& key, const QVariant& defaultValue);
// The same for a setting that must not be guessed: where a settings file that may set the key cannot
// be read, defaultValue, and outProblem says which setting and why; else outProblem is empty.
QVariant GetCrashReporterSetting(const QString& key, const QVariant& defaultValue, QString& outProblem);
// The settings file that key's value comes from; empty when none holds it.
QString CrashReporterSettingFile(const QString& key);
// Stores value, as its text, in the user's settings file: only the key's line changes, so that the
// lines the user typed stay as they are (StoreTypedText). Empty when stored, else why not.
QString SetCrashReporterSetting(const QString& key, const QVariant& value);
// A text setting as it was typed into the settings file (TypedSettingText.h): a value with ";" or ","
// is not cut there, and its bytes are UTF-8. An unreadable value gives defaultValue and the problem.
TypedSettingText GetCrashReporterText(const char* key, const QString& defaultValue);

// An older long behaviour text becomes its short value (exact, case-sensitive comparison);
// every other text is returned unchanged.
QString NormalizeReporterBehavior(const QString& behavior);

// Whether the text is one of the short values "Ask user", "Always" and "Never" (exactly).
bool IsKnownReporterBehavior(const QString& behavior);
