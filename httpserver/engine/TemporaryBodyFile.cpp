/*
 * Creates, names and removes the temporary files and folder that hold request bodies. The file is
 * opened through a raw descriptor so the creation flags apply, then wrapped in a stream.
 */
#include "httpserver/engine/TemporaryBodyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace SimpleWeb {

// Flushes, then destroys the stream before the filebuf it points to, and removes the file by path
// last.
TemporaryBodyFile::~TemporaryBodyFile()
{
    if (stream_)
        stream_->flush();
    stream_.reset();
    buffer_.reset();
    if (!path_.empty())
        ::unlink(path_.c_str());
}

void TemporaryBodyFile::open(const std::string& path)
{
    struct stat existing;
    if (::lstat(path.c_str(), &existing) == 0)
        throw std::runtime_error("Generated temp file path " + path + " appears to be taken");
    // O_EXCL and O_NOFOLLOW make creation fail if anything, a link included, appeared after the
    // lstat check; mode 0600 limits access to the owner.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("Failed to open generated file path " + path);
    path_ = path;
    const auto mode = std::ios::in | std::ios::out | std::ios::binary;
    buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, mode);
    stream_ = std::make_unique<std::iostream>(buffer_.get());
}

void ensure_temp_folder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("Failed to create temp folder " + folder);
}

std::string unique_temp_folder_name()
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string name = (tmpdir && *tmpdir) ? tmpdir : "/tmp";
    name += '/';
    std::random_device random;
    std::uniform_int_distribution<int> digit(0, 15);
    const char* model = "%%%%-%%%%-%%%%-%%%%";
    // Each '%' becomes a random hex digit, giving for example /tmp/3f0a-9c21-07be-d4e8.
    for (const char* c = model; *c; ++c)
        name += *c == '%' ? "0123456789abcdef"[digit(random)] : *c;
    return name;
}

}  // namespace SimpleWeb
