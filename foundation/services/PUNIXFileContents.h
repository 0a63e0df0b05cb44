#pragma once

class GBuffer;
class GPathName;

// The path as the bytes that system calls take (UTF-8).
GBuffer PUNIXSystemPathBytes(const GPathName& inPath);

// Reads a whole file. False when it does not exist; other failures throw
// GSimpleException (40068 a relative path, 40064 no access, 40003 any other). With inNoFollow a symbolic
// link at the path is refused (40064).
bool PUNIXReadFileContents(const GPathName& inPath, GBuffer& outBytes, bool inNoFollow);

// Reads everything left in an open file; false when it is a folder.
bool PUNIXReadAll(int inDescriptor, GBuffer& outBytes);

// Replaces the file's contents as one step: the bytes go to a new file in the same
// folder, which is then renamed over the old one, so readers and a crash see
// either the old or the new contents. Missing folders are created; an existing
// file keeps its permissions.
void PUNIXReplaceFileContents(const GPathName& inPath, const GBuffer& inBytes);
