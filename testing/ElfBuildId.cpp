#include "testing/ElfBuildId.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace travok::testing {

namespace {

template <class T>
T At(const std::vector<char>& file, uint64_t offset, const std::string& path)
{
    if (offset > file.size() || sizeof(T) > file.size() - offset)
        throw std::runtime_error(path + ": ELF structure outside the file");
    T value;
    std::memcpy(&value, file.data() + offset, sizeof value);
    return value;
}

std::string Hex(const char* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[static_cast<unsigned char>(bytes[i]) >> 4];
        text += digits[static_cast<unsigned char>(bytes[i]) & 0xF];
    }
    return text;
}

}  // namespace

std::string ReadElfBuildId(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw std::runtime_error("cannot open " + path);
    const std::vector<char> file(std::istreambuf_iterator<char>(stream), {});
    const auto header = At<Elf64_Ehdr>(file, 0, path);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(path + " is no 64-bit ELF file");
    for (uint16_t i = 0; i < header.e_shnum; ++i) {
        const auto section = At<Elf64_Shdr>(file, header.e_shoff + uint64_t(i) * header.e_shentsize, path);
        if (section.sh_type != SHT_NOTE)
            continue;
        for (uint64_t at = section.sh_offset;
             at + sizeof(Elf64_Nhdr) <= section.sh_offset + section.sh_size;) {
            const auto note = At<Elf64_Nhdr>(file, at, path);
            const uint64_t name = at + sizeof note;
            const uint64_t description = name + ((note.n_namesz + 3) & ~3u);
            At<char>(file, description + note.n_descsz - 1, path);
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4
                && std::memcmp(file.data() + name, "GNU", 4) == 0)
                return Hex(file.data() + description, note.n_descsz);
            at = description + ((note.n_descsz + 3) & ~3u);
        }
    }
    return std::string();
}

}  // namespace travok::testing
