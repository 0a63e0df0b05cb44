#pragma once

#include <string>

namespace travok::testing {

// The GNU build id of an ELF file as lower-case hex, read from the file's note sections (the form
// "readelf -n" prints); empty when the file has none. Throws std::runtime_error when the file
// cannot be read as a 64-bit ELF file.
std::string ReadElfBuildId(const std::string& path);

}  // namespace travok::testing
