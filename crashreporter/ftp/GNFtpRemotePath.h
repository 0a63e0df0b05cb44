#pragma once

#include "foundation/core/GBuffer.h"

#include <QByteArray>
#include <QString>

struct GNFtpItem;

// Remote paths: UTF-8 bytes with "/" as the only separator, never turned into local paths. None of
// these fails: out-of-range cases give empty results.

// Length at least 1 and a leading "/".
bool IsAbsoluteRemotePath(const GBuffer& inPath);
// inBase and inPath with one "/" between them; an absolute inPath replaces inBase.
GBuffer JoinRemotePath(const GBuffer& inBase, const GBuffer& inPath);
// inPath joined to inBase, then normalised.
GBuffer ResolveRemotePath(const GBuffer& inPath, const GBuffer& inBase);
// An absolute path without ".", "..", empty pieces or a trailing "/" ("", "/", "." and ".." give "/").
void NormalizeRemotePath(GBuffer& ioPath);
// The folder part: /a/b gives /a (/a/ with inKeepSlash), /a gives "/", a and "/" give nothing.
GBuffer RemoteParentFolder(const GBuffer& inPath, bool inKeepSlash);
// The last component; one trailing "/" does not count.
GBuffer RemoteFileName(const GBuffer& inPath);
// The entry's folder and name joined.
GBuffer RemoteItemPath(const GNFtpItem& inItem);
// inPath relative to inBase with "../" steps (a byte prefix test, not one on whole components);
// a relative or empty inPath comes back unchanged.
GBuffer MakeRelativeRemotePath(const GBuffer& inPath, const GBuffer& inBase);

// The same for Qt texts.
QByteArray TidyRemotePathQt(const QByteArray& inPath, bool inStripLeading, bool inStripTrailing,
                            bool inConvertBackslashes);
QByteArray RemoteParentFolderQt(const QByteArray& inPath, bool inKeepSlash);
QByteArray RemoteFileNameQt(const QByteArray& inPath);
// Every byte outside 0x20..0x7E becomes "_".
QByteArray SanitizeRemoteName(const QByteArray& inName);
QByteArray ToRemoteName(const QString& inName);
