#pragma once

#include <ext/stdio_filebuf.h>

#include <iostream>
#include <memory>
#include <string>

namespace SimpleWeb {

// A request body file made fresh for one request (never following a link, readable only by us)
// and removed when the request goes away.
class TemporaryBodyFile {
public:
    TemporaryBodyFile() = default;
    TemporaryBodyFile(const TemporaryBodyFile&) = delete;
    TemporaryBodyFile& operator=(const TemporaryBodyFile&) = delete;
    ~TemporaryBodyFile();

    // Throws std::runtime_error when the path is taken or the file cannot be made.
    void open(const std::string& path);
    bool is_open() const { return stream_ != nullptr; }
    std::iostream& stream() { return *stream_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer_;
    std::unique_ptr<std::iostream> stream_;
};

// The folder for body files: made (private to us) when it does not exist yet.
void ensure_temp_folder(const std::string& folder);

// A new folder name under $TMPDIR (or /tmp); the folder itself is made when first needed.
std::string unique_temp_folder_name();

}  // namespace SimpleWeb
