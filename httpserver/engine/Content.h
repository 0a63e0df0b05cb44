#pragma once

#include <boost/asio/streambuf.hpp>

#include <cstdint>
#include <istream>
#include <string>

namespace SimpleWeb {

// A request body, wherever it is stored; handlers may also read it as a stream.
class AbstractContent : public std::istream {
public:
    explicit AbstractContent(std::streambuf* buffer) : std::istream(buffer) {}
    virtual bool IsFile() const = 0;
    virtual std::int64_t GetSize() = 0;
    virtual std::string ReadAll() = 0;
    // Back to the start of the body.
    virtual void Seek() {}
};

// Body kept in the request's receive buffer.
class Content : public AbstractContent {
public:
    explicit Content(boost::asio::streambuf& buffer) : AbstractContent(&buffer), buffer(&buffer) {}
    bool IsFile() const override { return false; }
    std::int64_t GetSize() override { return static_cast<std::int64_t>(buffer->size()); }
    // A copy; the bytes stay readable.
    std::string ReadAll() override;

private:
    boost::asio::streambuf* buffer;
};

// Body spooled to the request's temporary file.
class FileContent : public AbstractContent {
public:
    explicit FileContent(std::iostream& file) : AbstractContent(file.rdbuf()), file(&file) {}
    bool IsFile() const override { return true; }
    // -1 when the file cannot be measured.
    std::int64_t GetSize() override;
    // The whole file from its start; empty when it cannot be read.
    std::string ReadAll() override;
    void Seek() override;

private:
    std::iostream* file;
};

}  // namespace SimpleWeb
