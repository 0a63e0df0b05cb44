/*
 * Finds the GNU build id of an ELF image mapped at base, reading only through sys::ReadMemory, so
 * an unreadable address gives 0. The ELF header is checked, the program headers are copied onto
 * the stack, and the load bias is taken from the first PT_LOAD. Each PT_NOTE segment's start then
 * goes to FindBuildIdNote, which walks the notes to the first GNU build id.
 */
#include "platform/minidump/LoadedBuildId.h"

#include "platform/minidump/SafeCalls.h"

#include <elf.h>

namespace minidump {

namespace {

// Far more than a linker writes; the headers are read onto the stack.
constexpr size_t kMaxProgramHeaders = 64;
// The build id note comes early in a note segment.
constexpr size_t kMaxNoteBytes = 1024;

size_t Align4(size_t size)
{
    // Note names and descriptors are padded to four bytes: 5 becomes 8, 4 stays 4.
    return (size + 3) & ~size_t(3);
}

// The build id in size bytes of notes.
size_t FindBuildIdNote(const uint8_t* notes, size_t size, uint8_t* out, size_t capacity)
{
    size_t at = 0;
    while (size - at >= sizeof(Elf64_Nhdr)) {
        Elf64_Nhdr header;
        sys::Copy(&header, notes + at, sizeof header);
        at += sizeof header;
        const size_t nameSize = Align4(header.n_namesz);
        const size_t idSize = Align4(header.n_descsz);
        // Ordered so that no subtraction wraps; an entry running past size ends the search with 0.
        if (nameSize > size - at || idSize > size - at - nameSize)
            return 0;
        const char* name = reinterpret_cast<const char*>(notes + at);
        if (header.n_type == NT_GNU_BUILD_ID && sys::Equal(name, header.n_namesz, "GNU", 4)) {
            // An empty or oversized id ends the search rather than trying later notes.
            if (header.n_descsz == 0 || header.n_descsz > capacity)
                return 0;
            sys::Copy(out, notes + at + nameSize, header.n_descsz);
            return header.n_descsz;
        }
        at += nameSize + idSize;
    }
    return 0;
}

}  // namespace

size_t ReadLoadedBuildId(uint64_t base, uint8_t* out, size_t capacity)
{
    Elf64_Ehdr header;
    if (!sys::ReadMemory(&header, base, sizeof header)
        || !sys::Equal(reinterpret_cast<const char*>(header.e_ident), SELFMAG, ELFMAG, SELFMAG)
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)
        || header.e_phnum == 0 || header.e_phnum > kMaxProgramHeaders)
        return 0;
    Elf64_Phdr segments[kMaxProgramHeaders];
    if (!sys::ReadMemory(segments, base + header.e_phoff, header.e_phnum * sizeof(Elf64_Phdr)))
        return 0;

    // The first loadable segment holds file offset 0, which is mapped at base.
    const Elf64_Phdr* first = nullptr;
    for (size_t i = 0; i < header.e_phnum && !first; ++i)
        if (segments[i].p_type == PT_LOAD)
            first = &segments[i];
    if (!first)
        return 0;
    // A position-independent file with first p_vaddr 0 and p_offset 0 gets bias equal to base; one
    // linked at 0x400000 and mapped there gets 0.
    const uint64_t bias = base - (first->p_vaddr - first->p_offset);

    for (size_t i = 0; i < header.e_phnum; ++i) {
        if (segments[i].p_type != PT_NOTE)
            continue;
        uint8_t notes[kMaxNoteBytes];
        // Only the first kMaxNoteBytes of a segment are read; a note past them is not found.
        const size_t size = segments[i].p_filesz < sizeof notes ? segments[i].p_filesz : sizeof notes;
        if (!sys::ReadMemory(notes, bias + segments[i].p_vaddr, size))
            continue;
        if (size_t length = FindBuildIdNote(notes, size, out, capacity))
            return length;
    }
    return 0;
}

}  // namespace minidump
