#pragma once

#include "platform/ipworks/http/KitHTTPTransfer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace IPWorksKit {

// The local file that a 2xx answer's body goes to. The body grows in a private file beside the
// target (CreateFileBeside) that takes the target's name only once the whole answer has arrived,
// so a request that fails leaves an earlier file as it was and no part behind.
//
// The target's file system keeps a reserve of free space, so that no download can fill a disk: a
// body that would leave less free fails with HTTPResult::kDiskSpace, before a byte is written when
// its length is announced, else as soon as it reaches the reserve; a write that finds the disk full
// fails the same way.
class ResponseFile {
public:
    // inReserveMiB: the reserve in MiB; below 0 the larger of 1 GiB and 5 % of the file system, 0 none.
    ResponseFile(const std::string& inTarget, int inReserveMiB);
    // Removes the private file unless Commit ran.
    ~ResponseFile();
    ResponseFile(const ResponseFile&) = delete;
    ResponseFile& operator=(const ResponseFile&) = delete;

    // Before the body: whether inLength bytes (-1: no length announced) leave the reserve free.
    Outcome CheckAnnounced(int64_t inLength);
    Outcome Write(const char* inBytes, std::size_t inCount);
    // The whole answer has arrived: the file takes the target's name (empty when no byte came), with
    // the permissions of the file it replaces, or else those the umask gives a new file.
    Outcome Commit();

private:
    Outcome Open();
    // Whether inCount more bytes leave the reserve free; looks at the disk when the room counted at
    // the last look is used up.
    Outcome CheckRoom(int64_t inCount);
    // inWhat, ": ", the reason errno gives, then inAfter.
    Outcome Failure(int inCode, const std::string& inWhat, const std::string& inAfter = std::string()) const;

    std::string mTarget;
    std::string mFolder;
    int mReserveMiB;
    std::string mTemporary;  // empty until created, and once committed
    int mFile = -1;
    int64_t mRoom = 0;  // bytes that may be written before the next look at the disk
};

}  // namespace IPWorksKit
