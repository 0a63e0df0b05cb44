#pragma once

#include <string>
#include <vector>

namespace filetests {

// A file whose path goes beyond the system's limit for paths (PATH_MAX, 4,096 bytes): folders of long
// names one in another below the given folder, the innermost one's path still within the limit. Made
// and removed through descriptors, since no call by path reaches the file.
class FileBeyondPathLimit {
public:
    explicit FileBeyondPathLimit(const std::string& inFolder);
    ~FileBeyondPathLimit();
    FileBeyondPathLimit(const FileBeyondPathLimit&) = delete;
    FileBeyondPathLimit& operator=(const FileBeyondPathLimit&) = delete;

    // The outermost folder made, inside the given one.
    std::string Top() const;
    // The file's path.
    const std::string& Path() const { return mPath; }

private:
    std::string mFolder;
    std::vector<int> mLevels;  // descriptors of the given folder and each folder made, outermost first
    std::vector<std::string> mNames;
    std::string mPath;
};

}  // namespace filetests
