/*
 * Finds the GNU build id of a 64-bit ELF file by reading only the header, the section header table
 * and each note section. Each of these reads is checked against the file size. The notes inside a
 * section are walked in their 4-byte aligned layout: note header, padded name, padded description.
 * The first note of type NT_GNU_BUILD_ID named "GNU" gives its description bytes as lower-case
 * hex. A read or structure beyond the file throws std::runtime_error, and a file with no such note
 * yields an empty string.
 */
#include "testing/ElfBuildId.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace travok::testing {

namespace {

template <class T>
T At(const std::string& bytes, uint64_t offset, const std::string& path)
{
    // Written as a subtraction so that offset plus size cannot overflow. memcpy then copies the
    // value, so offsets need not be aligned.
    if (offset > bytes.size() || sizeof(T) > bytes.size() - offset)
        throw std::runtime_error(path + ": ELF structure outside the file");
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// count bytes of the file from offset on. Only the parts looked at are read: the modules of a
// sanitizer build are large, and this code is instrumented too.
std::string Part(std::ifstream& stream, uint64_t offset, uint64_t count, const std::string& path)
{
    stream.seekg(0, std::ios::end);
    const auto size = uint64_t(stream.tellg());
    // Measures the file on each call and compares without adding offset and count, which avoids
    // overflow.
    if (offset > size || count > size - offset)
        throw std::runtime_error(path + ": ELF structure outside the file");
    std::string bytes(count, '\0');
    stream.seekg(std::streamoff(offset));
    if (!stream.read(bytes.data(), std::streamsize(count)))
        throw std::runtime_error("cannot read " + path);
    return bytes;
}

std::string Hex(const char* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        // High nibble first: byte 0x3A gives "3a".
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
    const auto header = At<Elf64_Ehdr>(Part(stream, 0, sizeof(Elf64_Ehdr), path), 0, path);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(path + " is no 64-bit ELF file");
    const std::string sections =
        Part(stream, header.e_shoff, uint64_t(header.e_shnum) * header.e_shentsize, path);
    for (uint16_t i = 0; i < header.e_shnum; ++i) {
        const auto section = At<Elf64_Shdr>(sections, uint64_t(i) * header.e_shentsize, path);
        if (section.sh_type != SHT_NOTE)
            continue;
        const std::string notes = Part(stream, section.sh_offset, section.sh_size, path);
        for (uint64_t at = 0; at + sizeof(Elf64_Nhdr) <= notes.size();) {
            const auto note = At<Elf64_Nhdr>(notes, at, path);
            const uint64_t name = at + sizeof note;
            // Name and description are each padded to 4 bytes. A name size of 4 ("GNU" plus its
            // NUL) puts the description at at + 12 + 4.
            const uint64_t description = name + ((note.n_namesz + 3) & ~3u);
            // Reads the description's last byte only so that a description running past the
            // section throws before it is used.
            At<char>(notes, description + note.n_descsz - 1, path);
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4
                && std::memcmp(notes.data() + name, "GNU", 4) == 0)
                return Hex(notes.data() + description, note.n_descsz);
            // The next note starts after the padded description: n_descsz 20 advances 20 bytes,
            // n_descsz 5 advances 8.
            at = description + ((note.n_descsz + 3) & ~3u);
        }
    }
    return std::string();
}

}  // namespace travok::testing
