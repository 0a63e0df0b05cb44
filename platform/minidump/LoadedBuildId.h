#pragma once

// The GNU build id of an ELF file as it is loaded into this process, read from its program
// headers in memory: the id of the code that ran, whatever file lies at its path now.

#include <stddef.h>
#include <stdint.h>

namespace minidump {

// base: where the file's first page is mapped. Gives the id's length in bytes and the id in out;
// 0 when the module has no id, cannot be read, or its id is longer than capacity. Never faults.
size_t ReadLoadedBuildId(uint64_t base, uint8_t* out, size_t capacity);

}  // namespace minidump
