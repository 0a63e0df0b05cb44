#pragma once

class GBuffer;
class GOutStream;
class GPathName;

// The trace files live in a folder of the shared temporary folder, where anyone
// may plant files and links. Only a folder and files that belong to this user are
// used, and nothing is opened through a symbolic link.
namespace PTraceFiles {

// Reads the trace preference file; false when it is missing or not safely ours.
bool ReadSettings(const GPathName& inFile, GBuffer& outBytes);
bool Exists(const GPathName& inFile);
// True when another holder has a lock on the file.
bool IsLocked(const GPathName& inFile);
// Creates or empties the output file and holds a write lock on it while the stream
// lives. Throws GSimpleException 40064 for a folder or file of another user or a
// link, 40003 for other failures.
GOutStream* OpenOutput(const GPathName& inFile);

}  // namespace PTraceFiles
