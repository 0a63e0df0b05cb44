#pragma once

// The steps of the library's first start and last end, in their order.
namespace GBasicFrameworkSteps {

// Path characters and the platform layer; false when either fails.
bool StartPlatform();
// Glyph tables, the delayed-message queue, the idler, the default encodings, the
// progress centre and the trace log.
void InstallDefaults();
// String tables, the string-file catalogue and the built-in English texts.
void RegisterTexts();
// Preference encoding, file kinds, idle time and user messages.
void StartServices();
// Everything above, released in the order the services rely on.
void StopAll();

}  // namespace GBasicFrameworkSteps
