#pragma once

#include <string>

namespace IPWorksKit::Mime {

// A folder of the user's own (mode 0700, made with mkdtemp) for decoded parts, removed with
// everything in it by Remove or the destructor. Files in it are created exclusively, mode 0600.
class PartFolder {
public:
    PartFolder() = default;
    ~PartFolder();
    PartFolder(const PartFolder&) = delete;
    PartFolder& operator=(const PartFolder&) = delete;

    // Makes the folder under inBase (the temporary folder when empty) unless it exists.
    // Throws DecodeError when it cannot.
    void Create(const std::string& inBase);
    // A new file in the folder, open for writing; throws DecodeError when it cannot be made.
    int CreateFile(const std::string& inName, std::string& outPath);
    void Remove();

private:
    std::string mPath;
};

}  // namespace IPWorksKit::Mime
