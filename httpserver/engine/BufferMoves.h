#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/streambuf.hpp>

#include <cstddef>
#include <ostream>
#include <string>

namespace SimpleWeb {

// Moves the first count readable bytes of one buffer to the end of another.
inline void move_bytes(boost::asio::streambuf& from, boost::asio::streambuf& to, std::size_t count)
{
    if (count == 0)
        return;
    const std::size_t copied = boost::asio::buffer_copy(to.prepare(count), from.data(), count);
    to.commit(copied);
    from.consume(copied);
}

// Removes the first count readable bytes and returns them.
inline std::string take_bytes(boost::asio::streambuf& from, std::size_t count)
{
    const auto begin = boost::asio::buffers_begin(from.data());
    std::string bytes(begin, begin + static_cast<std::ptrdiff_t>(count));
    from.consume(count);
    return bytes;
}

// Appends every readable byte to a file stream and empties the buffer.
inline void move_to_file(boost::asio::streambuf& from, std::ostream& file)
{
    if (from.size() > 0)
        file << &from;
}

}  // namespace SimpleWeb
