#include "httpserver/engine/Content.h"

#include <boost/asio/buffers_iterator.hpp>

namespace SimpleWeb {

std::string Content::ReadAll()
{
    const auto data = buffer->data();
    return std::string(boost::asio::buffers_begin(data), boost::asio::buffers_end(data));
}

std::int64_t FileContent::GetSize()
{
    const std::streampos position = file->tellg();
    file->seekg(0, std::ios::end);
    const std::streampos size = file->tellg();
    file->seekg(position);
    return static_cast<std::int64_t>(size);
}

std::string FileContent::ReadAll()
{
    try {
        Seek();
        const std::int64_t size = GetSize();
        if (size <= 0)
            return std::string();
        std::string result(static_cast<std::size_t>(size), '\0');
        file->read(&result[0], size);
        result.resize(static_cast<std::size_t>(file->gcount()));
        return result;
    } catch (const std::exception&) {
        return std::string();
    }
}

void FileContent::Seek()
{
    file->clear();
    file->seekg(0, std::ios::beg);
}

}  // namespace SimpleWeb
