#pragma once

#include <string>

// The system answers behind SystemDescription.h, from the kernel and the os-release file.

std::string PMacGetOSVersionText();
int PMacGetPlatformFlags();

// "Linux " + major + "." + minor (+ "." + patch when patch is not 0), then " (" + distribution + ")"
// when the distribution is known.
std::string FormatOSVersionText(int major, int minor, int patch, const std::string& distribution);

// PRETTY_NAME of an os-release file (shell-style quoting undone); empty when the file or the key
// is missing.
std::string ReadOSReleasePrettyName(const std::string& path);
