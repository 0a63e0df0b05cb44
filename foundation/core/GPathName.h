#pragma once

#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"
#include "foundation/core/PMachOPathNameImp.h"

// The path of a file or folder: one text in POSIX form with '/' separators,
// normalised whenever it is set through SetPath ("." and "x/.." elements and one
// trailing '/' removed). Paths compare and hash case-sensitively, as Linux file
// names do. Converts to and from the platform, HFS colon, Windows, volume-name
// and file-URL forms.
class GPathName : public PMachOPathNameImp {
public:
    static const GPathName Empty;

    GPathName() = default;
    GPathName(const GString& inText);  // NOLINT: a text is a path
    GPathName(const char* inText);     // NOLINT: literals are paths; UTF-8 bytes
    // The folder's text joined with a relative path; throws GSimpleException 40066 when it is absolute.
    GPathName(const GPathName& inFolder, const GPathName& inRelative);
    GPathName(const GPathName& inOther) : PMachOPathNameImp(inOther), mText(inOther.mText) {}
    GPathName& operator=(const GPathName& inOther);
    ~GPathName() override;

    const GString& GetText() const override { return mText; }
    void SetText(const GString& inText) override { mText = inText; }
    void SetPath(const GString& inText) override;
    void ToPlatformText(const GString& inText, GString& outText) const override;
    void FromPlatformText(const GString& inText, GString& outText) const override;
    virtual const GString& GetPlatformText() const { return mText; }
    virtual void ToWindowsText(const GString& inText, GString& outText) const;
    virtual void FromWindowsText(const GString& inText, GString& outText) const;
    virtual void ToHFSText(const GString& inText, GString& outText) const;
    virtual void FromHFSText(const GString& inText, GString& outText) const;
    virtual void ToPOSIXText(const GString& inText, GString& outText) const { outText = inText; }
    virtual void FromPOSIXText(const GString& inText, GString& outText) const { outText = inText; }
    virtual GString NormalizeText(const GString& inText) const;

    bool IsEmpty() const { return mText.IsEmpty(); }
    void Clear() { mText.Clear(); }
    bool operator==(const GPathName& inOther) const { return IsEqual(inOther); }
    bool operator!=(const GPathName& inOther) const { return !IsEqual(inOther); }

    GString GetSystemPath() const;
    void SetSystemPath(const GString& inText);
    GString GetPlatformPath() const;
    void SetPlatformPath(const GString& inText);
    GString GetHFSPath() const;
    void SetHFSPath(const GString& inText);
    GString GetWindowsPath() const;
    void SetWindowsPath(const GString& inText);
    GString GetPOSIXPath() const { return mText; }
    void SetPOSIXPath(const GString& inText) { SetPath(inText); }
    GString GetVolumeNamePath() const;
    // Throws GSimpleException 40090 for "http://" and "ftp://" texts.
    void SetVolumeNamePath(const GString& inText);
    // "file://" and the absolute path, percent-encoded; a relative path is taken
    // from the current folder.
    GString GetFileURL() const;

    bool HasName() const { return GetLastElementIndex() >= 0; }
    bool HasParent() const;
    GString GetName() const;
    GString GetNameWithoutExtension() const;
    // The text after the name's last '.', unless that '.' is its first or last character.
    GString GetExtension() const;
    bool HasExtension() const;
    void SetName(const GString& inName);
    void SetExtension(const GString& inExtension);
    void SetNameKeepExtension(const GString& inBaseName);
    GPathName GetParent() const;
    GPathName GetParentFolder() const { return GetParent(); }
    GPathName GetRoot() const;
    GPathName GetPathBelowRoot() const;
    // Throws GSimpleException 40066 when inRelative is absolute.
    GPathName& Append(const GPathName& inRelative);
    void AppendText(const GString& inText);

    // The path relative to inBase; both must be absolute (GSimpleException 40067).
    GPathName GetRelativePath(const GPathName& inBase) const;
    // Parent steps down to the root; a path under /Volumes counts from its volume.
    int32 GetDepth() const;
    bool IsWithin(const GPathName& inFolder) const;

    // Flags: 4 the nine characters Windows refuses; else 1 with 2 or 8, '/' and ':';
    // else 1, ':'; else '/'. inReplacement must not be one of them.
    static void ReplaceInvalidNameCharacters(GString& ioName, int32 inFlags, uint16 inReplacement);

private:
    void Normalize();

    GString mText;
};

// Holds only its text besides the table of virtual operations, so tables may move it bytewise.
template <>
struct GIsRelocatable<GPathName> : std::true_type {};
