#pragma once

// The steps of the library's first start and last end, in their order.
namespace GBasicFrameworkSteps {

// Path characters and the platform layer; false when either fails.
bool StartPlatform();
// The delayed-message queue, the idler, the encodings, the progress centre and
// the trace log.
void InstallDefaults();
// The glyph tables and the default encodings; test programs start with these alone.
void InstallEncodings();
void RemoveEncodings();
// String tables, the string-file catalogue and the built-in English texts.
void RegisterTexts();
// Preference encoding, file kinds, idle time and user messages.
void StartServices();
// Everything above, released in the order the services rely on.
void StopAll();

}  // namespace GBasicFrameworkSteps
