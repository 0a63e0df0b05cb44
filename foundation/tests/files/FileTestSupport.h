#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GPathName.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace filetest {

inline GPathName Path(const std::string& inPath)
{
    return GPathName(inPath.c_str());
}

inline void WriteFile(const std::string& inPath, const std::string& inBytes)
{
    std::ofstream(inPath, std::ios::binary | std::ios::trunc) << inBytes;
}

inline std::string ReadFile(const std::string& inPath)
{
    std::ifstream in(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A child process that runs a body and keeps what the body opened until the
// holder is destroyed. The body calls its argument once it holds everything.
class ChildHolding {
public:
    using Body = std::function<void(const std::function<void()>& inReadyAndWait)>;

    explicit ChildHolding(const Body& inBody);
    ~ChildHolding();
    ChildHolding(const ChildHolding&) = delete;
    ChildHolding& operator=(const ChildHolding&) = delete;

    // True when the body got to call its argument.
    bool IsHolding() const { return mHolding; }

private:
    int mRelease = -1;
    int mChild = -1;
    bool mHolding = false;
};

// Runs a body in a child process and returns its exit code (-1 when it did not exit).
int RunInChild(const std::function<int()>& inBody);

}  // namespace filetest
