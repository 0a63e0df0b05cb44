#include "testing/TemporaryFolder.h"

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace travok::testing {

TemporaryFolder::TemporaryFolder(const std::string& prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && *tmp) ? tmp : "/tmp";
    std::string pattern = base + "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    mPath = buffer.data();
}

TemporaryFolder::~TemporaryFolder()
{
    boost::system::error_code ignored;
    boost::filesystem::remove_all(mPath, ignored);
}

std::string TemporaryFolder::File(const std::string& name) const
{
    return mPath + "/" + name;
}

}  // namespace travok::testing
