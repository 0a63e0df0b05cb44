#pragma once

#include "crashreporter/SystemDescription.h"

#include <string>
#include <vector>

// The system answers behind SystemDescription.h, from the kernel, the os-release file and the
// proxy settings.

std::string PMacGetOSVersionText();
// The kind of the kernel's machine (ProcessorKindText).
std::string PMacGetProcessorKindText();
int PMacGetPlatformFlags();
// The system's proxy (PMacXssNetworkSettings::GetSystemProxy); empty when it names none.
std::vector<ProxySetting> PMacListSystemProxies();

// "Intel-based" for the x86 machines, "ARM-based" for the ARM ones, else the machine's name as
// the kernel gives it.
std::string ProcessorKindText(const std::string& machine);

// "Linux " + major + "." + minor (+ "." + patch when patch is not 0), then " (" + distribution + ")"
// when the distribution is known.
std::string FormatOSVersionText(int major, int minor, int patch, const std::string& distribution);

// PRETTY_NAME of an os-release file (shell-style quoting undone); empty when the file or the key
// is missing.
std::string ReadOSReleasePrettyName(const std::string& path);
