#pragma once

#include <sys/types.h>
#include <sys/xattr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace travok::testing {

constexpr char kAccessList[] = "system.posix_acl_access";
constexpr char kDefaultList[] = "system.posix_acl_default";

// An access list in the kernel's form: version 2, then (tag, permissions, id) entries in tag order.
inline std::string AccessListOf(const std::vector<std::vector<uint32_t>>& inEntries)
{
    std::string list;
    const auto append = [&](const void* inBytes, size_t inCount) {
        list.append(static_cast<const char*>(inBytes), inCount);
    };
    const uint32_t version = 2;
    append(&version, 4);
    for (const std::vector<uint32_t>& entry : inEntries) {
        const uint16_t tag = uint16_t(entry[0]);
        const uint16_t permissions = uint16_t(entry[1]);
        const uint32_t id = entry.size() > 2 ? entry[2] : 0xFFFFFFFFu;
        append(&tag, 2);
        append(&permissions, 2);
        append(&id, 4);
    }
    return list;
}

// The list named inName of the item at inPath; empty where it has none.
inline std::string AccessListAt(const std::string& inPath, const char* inName)
{
    std::string list(1024, '\0');
    const ssize_t size = ::getxattr(inPath.c_str(), inName, list.data(), list.size());
    list.resize(size < 0 ? 0 : size_t(size));
    return list;
}

}  // namespace travok::testing
