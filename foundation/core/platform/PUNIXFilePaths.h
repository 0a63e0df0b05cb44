#pragma once

#include <string>

class GPathName;

// Path checks and folder creation beneath the POSIX file layer.
namespace PUNIXFilePaths {

constexpr int kInvalidPathID = 40068;

// The path's system text in UTF-8; an empty or relative path throws
// GSimpleException 40068 ("Invalid path").
std::string SystemPath(const GPathName& inPath);
// Creates the parent folder and its missing parents with the process umask.
void CreateParentFolders(const GPathName& inPath);
// Creates an empty file with the process umask, and its missing folders, unless
// a file is there already; a folder in its place throws.
void CreateFileIfMissing(const GPathName& inPath);

}  // namespace PUNIXFilePaths
