#pragma once

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>

// What tells one save of a file from another: the file at the path (device and inode: a save that
// renames a new file over it makes another one), its size, and its modification and change times
// (a save in place changes them).
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {};
    timespec changed = {};

    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
    // The same file with the same content, as far as its stamps tell: a rename changes only the
    // change time.
    bool SameContent(const FileStamp& other) const;

    // The stamp of what the path names (links followed); empty when it cannot be examined.
    static std::optional<FileStamp> Of(const QString& path);
    // The same, taken once any later change is bound to show in it. The kernel stamps a change with
    // a clock that moves in ticks (and some file systems keep whole seconds): a write within the tick
    // of the file's last change would leave its times as they were, so the stamp is taken only once
    // that tick has passed, which takes a few milliseconds for a file saved just now (at most 2 s).
    static std::optional<FileStamp> Settled(const QString& path);
};
