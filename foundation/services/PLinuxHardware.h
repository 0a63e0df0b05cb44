#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Processor, memory and network-interface facts of the Linux machine, in standard types.
namespace PLinux {

using HardwareAddress = std::array<unsigned char, 6>;

int GetLogicalProcessorCount();
int GetPhysicalCoreCount();
std::string GetProcessorBrand();
std::uint64_t GetPhysicalMemoryBytes();
std::vector<HardwareAddress> GetHardwareAddresses();
// The library's text of an address: six lower-case hex pairs joined by ':' and a final 'N'.
std::string FormatHardwareAddress(const HardwareAddress& address);

// Parsers of the /proc/cpuinfo text, apart for testing.
int CountPhysicalCores(const std::string& cpuinfo);
std::string FindProcessorBrand(const std::string& cpuinfo);

}  // namespace PLinux
