/*
 * Builds a tree of the names read from their last byte, then walks every line backwards through
 * it, recording each line under the group of every name it ends with; Take then hands out those
 * lines. Names with identical bytes share one group node, so duplicate names split that group's
 * lines between them. Each group keeps a cursor that only moves forward, so all Take calls
 * together cost about as much as the group lists are long.
 */
#include "crashreporter/ftp/GNFtpNameMatcher.h"

#include <algorithm>

GNFtpNameMatcher::GNFtpNameMatcher(const GTable<GBuffer>& inNames, const GTable<GBuffer>& inLines)
    : mNames(inNames), mLines(inLines), mNodes(1), mTaken(std::size_t(inLines.GetCount()), false)
{
    mGroupOfName.reserve(std::size_t(inNames.GetCount()));
    for (const GBuffer& name : inNames) {
        int32 node = 0;
        for (int32 i = name.GetLength() - 1; i >= 0; --i) {
            const int32 child = Child(node, name.GetData()[i]);
            node = child >= 0 ? child : AddChild(node, name.GetData()[i]);
        }
        // Node 0 is the root, which only an empty name ends on; such a name gets group -1, so Take
        // returns -1 for it. A later name with the same bytes ends on the same node and reuses its
        // group.
        if (node != 0 && mNodes[std::size_t(node)].group < 0) {
            mNodes[std::size_t(node)].group = int32(mLinesOfGroup.size());
            mLinesOfGroup.emplace_back();
        }
        mGroupOfName.push_back(node != 0 ? mNodes[std::size_t(node)].group : -1);
    }
    mNextOfGroup.assign(mLinesOfGroup.size(), 0);
    for (int32 line = 0; line < inLines.GetCount(); ++line) {
        const GBuffer& text = inLines[line];
        int32 node = 0;
        // The walk stops at the first byte with no child, so a line visits only nodes that are
        // suffixes of it. With names "abc" and "bc", line "x abc" reaches "c" (no group), "bc" and
        // "abc" (each adds the line to its group), then stops at the blank. Lines are added in
        // line order, so each group list stays ascending.
        for (int32 i = text.GetLength() - 1; i >= 0 && (node = Child(node, text.GetData()[i])) >= 0; --i) {
            const int32 group = mNodes[std::size_t(node)].group;
            if (group >= 0)
                mLinesOfGroup[std::size_t(group)].push_back(line);
        }
    }
}

int32 GNFtpNameMatcher::Child(int32 inNode, uint8 inByte) const
{
    for (int32 child = mNodes[std::size_t(inNode)].firstChild; child >= 0;
         child = mNodes[std::size_t(child)].nextSibling) {
        if (mNodes[std::size_t(child)].byte == inByte)
            return child;
    }
    return -1;
}

int32 GNFtpNameMatcher::AddChild(int32 inNode, uint8 inByte)
{
    Node child;
    child.byte = inByte;
    // The new child goes to the front of the sibling list; Child finds any child by a linear scan
    // of the siblings.
    child.nextSibling = mNodes[std::size_t(inNode)].firstChild;
    mNodes.push_back(child);
    const int32 index = int32(mNodes.size() - 1);
    mNodes[std::size_t(inNode)].firstChild = index;
    return index;
}

bool GNFtpNameMatcher::EndsWith(int32 inLine, const GBuffer& inName) const
{
    const GBuffer& line = mLines[inLine];
    const int32 offset = line.GetLength() - inName.GetLength();
    return offset >= 0
           && std::equal(inName.GetData(), inName.GetData() + inName.GetLength(), line.GetData() + offset);
}

int32 GNFtpNameMatcher::Take(int32 inName, int32 inPreferred)
{
    const int32 group = mGroupOfName[std::size_t(inName)];
    if (group < 0)
        return -1;
    // The preferred line is not looked up through the group, so it needs a full byte comparison;
    // lines from the group list end with the name by construction and need none.
    if (inPreferred >= 0 && inPreferred < mLines.GetCount() && !mTaken[std::size_t(inPreferred)]) {
        ++mComparisons;
        if (EndsWith(inPreferred, mNames[inName])) {
            mTaken[std::size_t(inPreferred)] = true;
            return inPreferred;
        }
    }
    // Lines taken meanwhile are passed over once: the walk never comes back to them.
    const std::vector<int32>& lines = mLinesOfGroup[std::size_t(group)];
    // A reference, so the cursor's advance is kept for the next Take on any name of the same
    // group.
    std::size_t& next = mNextOfGroup[std::size_t(group)];
    while (next < lines.size()) {
        ++mComparisons;
        const int32 line = lines[next++];
        if (!mTaken[std::size_t(line)]) {
            mTaken[std::size_t(line)] = true;
            return line;
        }
    }
    return -1;
}
