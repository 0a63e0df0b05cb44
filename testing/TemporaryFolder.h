#pragma once

#include <string>

namespace travok::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix = "travok-test");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return mPath; }
    // Path() + "/" + name
    std::string File(const std::string& name) const;

private:
    std::string mPath;
};

// The temporary home every test process runs under (HOME and the XDG folders point into it).
const std::string& TestHome();

}  // namespace travok::testing
