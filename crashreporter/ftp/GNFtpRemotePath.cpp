/*
 * Byte-level helpers for remote FTP paths: joining, normalising to an absolute form, splitting
 * into folder and name, and making a path relative with "../" steps; the Qt variants tidy slashes
 * and backslashes in a QByteArray. ResolveRemotePath is JoinRemotePath followed by
 * NormalizeRemotePath, and MakeRelativeRemotePath builds on NormalizeRemotePath and
 * RemoteParentFolder. No state is kept beyond the constant buffers.
 */
#include "crashreporter/ftp/GNFtpRemotePath.h"

#include "crashreporter/ftp/GNFtpItem.h"
#include "foundation/core/GTable.h"

namespace {

const GBuffer& Dot()
{
    static const GBuffer sDot(".");
    return sDot;
}

const GBuffer& DotDot()
{
    static const GBuffer sDotDot("..");
    return sDotDot;
}

const GBuffer& Slash()
{
    static const GBuffer sSlash("/");
    return sSlash;
}

bool EndsWithSlash(const GBuffer& inPath)
{
    return inPath.GetLength() > 0 && inPath.GetData()[inPath.GetLength() - 1] == '/';
}

// The index of the last "/" that is not the path's trailing one, or -1.
int32 LastInnerSlash(const GBuffer& inPath, int32& outEnd)
{
    // outEnd leaves out one trailing slash, so for "/a/b/" it is 4, the search starts at index 3
    // and finds the slash at 2.
    outEnd = inPath.GetLength() - (EndsWithSlash(inPath) ? 1 : 0);
    return outEnd > 0 ? inPath.FindLastChar('/', outEnd - 1) : -1;
}

bool StartsWith(const GBuffer& inText, const GBuffer& inPrefix)
{
    return inPrefix.GetLength() <= inText.GetLength() && GBuffer(inText, 0, inPrefix.GetLength()) == inPrefix;
}

}  // namespace

bool IsAbsoluteRemotePath(const GBuffer& inPath)
{
    return inPath.GetLength() >= 1 && inPath.GetData()[0] == '/';
}

GBuffer JoinRemotePath(const GBuffer& inBase, const GBuffer& inPath)
{
    // An empty base returns inPath as given, so a relative inPath stays relative here; only
    // NormalizeRemotePath makes it absolute.
    if (inBase.IsEmpty() || IsAbsoluteRemotePath(inPath))
        return inPath;
    if (inPath.IsEmpty())
        return inBase;
    return EndsWithSlash(inBase) ? inBase + inPath : inBase + Slash() + inPath;
}

GBuffer ResolveRemotePath(const GBuffer& inPath, const GBuffer& inBase)
{
    GBuffer joined = JoinRemotePath(inBase, inPath);
    NormalizeRemotePath(joined);
    return joined;
}

void NormalizeRemotePath(GBuffer& ioPath)
{
    GTable<GBuffer> pieces;
    int32 start = 0;
    // The loop also runs with start equal to the length, so a last piece without a following "/"
    // is still taken. For "a/../b/./c" the pieces go a, (removed by ".."), b, (skip "."), c,
    // giving "/b/c"; a ".." with no pieces left is dropped, so "/.." gives "/".
    while (start <= ioPath.GetLength()) {
        int32 end = ioPath.FindChar('/', start);
        if (end < 0)
            end = ioPath.GetLength();
        const GBuffer piece(ioPath, start, end - start);
        start = end + 1;
        if (piece.IsEmpty() || piece == Dot())
            continue;
        if (piece == DotDot()) {
            if (!pieces.IsEmpty())
                pieces.RemoveAt(pieces.GetCount() - 1);
            continue;
        }
        pieces.Append(piece);
    }
    GBuffer normal;
    for (const GBuffer& piece : pieces) {
        normal += Slash();
        normal += piece;
    }
    ioPath = normal.IsEmpty() ? Slash() : normal;
}

GBuffer RemoteParentFolder(const GBuffer& inPath, bool inKeepSlash)
{
    int32 end = 0;
    const int32 slash = LastInnerSlash(inPath, end);
    if (slash < 0)
        return GBuffer();
    // A slash at index 0 means the root is the parent: "/a" gives "/" whether or not inKeepSlash
    // is set.
    if (slash == 0)
        return Slash();
    return GBuffer(inPath, 0, inKeepSlash ? slash + 1 : slash);
}

GBuffer RemoteFileName(const GBuffer& inPath)
{
    int32 end = 0;
    const int32 slash = LastInnerSlash(inPath, end);
    if (slash < 0)
        return inPath;
    // Takes the bytes between that slash and outEnd: for "/a/b/" the slash is at 2 and outEnd 4,
    // giving one byte, "b".
    return GBuffer(inPath, slash + 1, end - slash - 1);
}

GBuffer RemoteItemPath(const GNFtpItem& inItem)
{
    if (inItem.mFolder.IsEmpty())
        return inItem.mName;
    return EndsWithSlash(inItem.mFolder) ? inItem.mFolder + inItem.mName
                                         : inItem.mFolder + Slash() + inItem.mName;
}

GBuffer MakeRelativeRemotePath(const GBuffer& inPath, const GBuffer& inBase)
{
    if (!IsAbsoluteRemotePath(inPath))
        return inPath;
    GBuffer path = inPath;
    NormalizeRemotePath(path);
    GBuffer base = inBase;
    GBuffer prefix;
    // Climbs inBase one folder at a time, adding "../" per step, until the path starts with it
    // byte for byte. For path "/a/x" and base "/a/b": "/a/b" fails, its parent "/a" matches, the
    // rest "/x" loses its slash, giving "../x".
    while (!StartsWith(path, base)) {
        base = RemoteParentFolder(base, false);
        prefix += "../";
    }
    GBuffer rest(path, base.GetLength(), -1);
    if (EndsWithSlash(rest))
        rest.SetLength(rest.GetLength() - 1);
    if (IsAbsoluteRemotePath(rest))
        rest.Remove(0, 1);
    return prefix + rest;
}

QByteArray TidyRemotePathQt(const QByteArray& inPath, bool inStripLeading, bool inStripTrailing,
                            bool inConvertBackslashes)
{
    QByteArray path = inPath;
    if (inConvertBackslashes)
        path.replace('\\', '/');
    // Each lambda repeats until the end no longer matches, so a whole run of the character is
    // removed, not just one.
    auto stripLeading = [&path](char inCharacter) {
        while (path.startsWith(inCharacter))
            path.remove(0, 1);
    };
    auto stripTrailing = [&path](char inCharacter) {
        while (path.endsWith(inCharacter))
            path.chop(1);
    };
    if (inStripLeading) {
        stripLeading('/');
        // After conversion no backslashes remain, so the second strip only matters when they were
        // kept; slashes are stripped first, then backslashes.
        if (!inConvertBackslashes)
            stripLeading('\\');
    }
    if (inStripTrailing) {
        stripTrailing('/');
        if (!inConvertBackslashes)
            stripTrailing('\\');
    }
    return path;
}

QByteArray RemoteParentFolderQt(const QByteArray& inPath, bool inKeepSlash)
{
    const QByteArray path = TidyRemotePathQt(inPath, false, true, true);
    const int slash = path.lastIndexOf('/');
    // No slash left after dropping trailing ones means no folder part: "a/" tidies to "a" and
    // gives an empty result.
    if (slash < 0)
        return QByteArray("");
    return path.left(inKeepSlash ? slash + 1 : slash);
}

QByteArray RemoteFileNameQt(const QByteArray& inPath)
{
    const QByteArray path = TidyRemotePathQt(inPath, true, true, true);
    // lastIndexOf gives -1 when there is no slash, so mid(0) returns the whole tidied path.
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray SanitizeRemoteName(const QByteArray& inName)
{
    QByteArray name = inName;
    for (char& byte : name) {
        const unsigned char value = static_cast<unsigned char>(byte);
        // Each byte is checked on its own, so each byte of a multi-byte UTF-8 character becomes
        // its own "_": ToRemoteName turns a two-byte character into "__".
        if (value < 0x20 || value > 0x7E)
            byte = '_';
    }
    return name;
}

QByteArray ToRemoteName(const QString& inName)
{
    return SanitizeRemoteName(inName.toUtf8());
}
