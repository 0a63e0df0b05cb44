#pragma once

#include <QMap>
#include <QString>

// The window's fixed texts by object name, for the program "Travok_Helper"; "&" marks a button's key.
inline QMap<QString, QString> ExpectedWindowTexts()
{
    return {
        {"theCrashAppName",
         "The application Travok_Helper has quit unexpectedly. We are sorry for the inconvenience."},
        {"theSupport",
         "Please help us to improve our software and send us this crash report. We will treat this report as "
         "confidential."},
        {"theComments", "Comments (optional):"},
        {"theEmail", "Email address (optional):"},
        {"theDoNotAskAgain", "Don't ask again"},
        {"theSendTo", "&Send to Velmora"},
        {"theCancel", "&Cancel"},
    };
}
