#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"

class GMessageText;

// Supplies display names for kinds that lookups create on the fly.
class GFileKindNameResolver {
public:
    virtual ~GFileKindNameResolver() = default;
    virtual void GetNameForExtension(const GString& inExtension, GString& outName) = 0;
    virtual void GetNameForCodes(uint32 inCreator, uint32 inType, GString& outName) = 0;
};

// A file type: display name, file-name extension and four-byte creator and type
// codes ("????" stands for any code). The registry owns every registered kind;
// lookups by extension or codes create and register a kind when none fits.
class GFileKind {
public:
    static constexpr int32 kNoNameID = -1;

    GFileKind(int32 inNameID, const GString& inExtension, const GBuffer& inCreator, const GBuffer& inType,
              int32 inKind);
    GFileKind(const GString& inName, const GString& inExtension, const GBuffer& inCreator,
              const GBuffer& inType, int32 inKind);
    explicit GFileKind(const GString& inExtension);
    GFileKind(const GBuffer& inCreator, const GBuffer& inType, const GString& inExtension);
    GFileKind(const GFileKind& inOther) = default;
    GFileKind& operator=(const GFileKind& inOther) = default;
    ~GFileKind();

    const GString& GetName() const;
    void GetName(GString& outName) const { outName = GetName(); }
    void GetNameMessage(GMessageText& outMessage) const;
    const GString& GetExtension() const { return mExtension; }
    void GetExtension(GString& outExtension) const { outExtension = mExtension; }
    const GBuffer& GetCreator() const { return mCreator; }
    void GetCreator(GBuffer& outCreator) const { outCreator = mCreator; }
    const GBuffer& GetType() const { return mType; }
    void GetType(GBuffer& outType) const { outType = mType; }
    uint32 GetCreatorCode() const { return CodeToNumber(mCreator); }
    uint32 GetTypeCode() const { return CodeToNumber(mType); }
    int32 GetKind() const { return mKind; }

    bool operator==(const GFileKind& inOther) const;
    bool operator!=(const GFileKind& inOther) const { return !(*this == inOther); }

    // Codes as numbers carry the first character in the most significant byte.
    static uint32 CodeToNumber(const GBuffer& inCode);
    static GBuffer NumberToCode(uint32 inCode);
    static const GBuffer& Wildcard();

    // The registry.
    static GFileKind* Register(int32 inNameID, const GString& inExtension, const char* inCreator,
                               const char* inType, int32 inKind);
    static GFileKind* Register(const GString& inName, const GString& inExtension, const char* inCreator,
                               const char* inType, int32 inKind);
    static GFileKind* GetByExtension(const GString& inExtension);
    static GFileKind* GetByCodes(uint32 inCreator, uint32 inType, const GString& inExtension);
    static GFileKind* FindOrCreateByCodes(const GBuffer& inCreator, const GBuffer& inType,
                                          const GString& inExtension);
    static GFileKind* FindByKind(int32 inKind);
    static GFileKind* FindByName(const GString& inName);
    static GFileKind* FindByCreator(const GBuffer& inCreator);
    static GFileKind* FindByType(const GBuffer& inType);
    static void SetDefault(GFileKind* inKind);
    static GFileKind* GetDefault();
    static void SetResolver(GFileKindNameResolver* inResolver);
    static int32 GetRegisteredCount();

    // Library start-up and shut-down.
    static void InitTable();
    static void ReleaseTable();
    static void RegisterNames();

private:
    static GFileKind* Adopt(GFileKind* inKind);
    static GFileKindNameResolver* GetResolver();

    int32 mNameID;
    GString mName;
    GString mExtension;
    GBuffer mCreator;
    GBuffer mType;
    int32 mKind;
};
