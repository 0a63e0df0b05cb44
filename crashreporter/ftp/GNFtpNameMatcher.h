#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

#include <vector>

// Pairs the names of a name listing (NLST) with the lines of a long listing (LIST) that end with
// them, in time near-linear in the listings' bytes, however few of them pair up: the names,
// reversed, form a tree that each line walks from its last byte, so that a name is only ever
// compared with the lines that end with it (and with its preferred one).
class GNFtpNameMatcher {
public:
    GNFtpNameMatcher(const GTable<GBuffer>& inNames, const GTable<GBuffer>& inLines);

    // The line that the name inName (an index of inNames) takes: inPreferred when that line ends
    // with the name and no name took it yet, else the first such line; -1 when there is none, or
    // the name is empty.
    int32 Take(int32 inName, int32 inPreferred);

    // The pairs of a name and a line compared so far.
    int64 GetComparisons() const { return mComparisons; }

private:
    struct Node {
        int32 firstChild = -1;
        int32 nextSibling = -1;
        int32 group = -1;  // the names that end here, the same text each
        uint8 byte = 0;
    };

    int32 Child(int32 inNode, uint8 inByte) const;
    int32 AddChild(int32 inNode, uint8 inByte);
    bool EndsWith(int32 inLine, const GBuffer& inName) const;

    const GTable<GBuffer>& mNames;
    const GTable<GBuffer>& mLines;
    std::vector<Node> mNodes;
    std::vector<int32> mGroupOfName;
    std::vector<std::vector<int32>> mLinesOfGroup;  // ascending
    std::vector<std::size_t> mNextOfGroup;
    std::vector<bool> mTaken;
    int64 mComparisons = 0;
};
