#pragma once

class QApplication;

// Registers the reporter's resources (style sheets, logo); any number of calls.
void LoadCrashReporterResources();

// Sets ":/MacOSX/style_mac.css" as the application's style sheet; without it the program goes on
// unstyled.
void ApplyCrashReporterStyleSheet(QApplication& inApplication);
