#pragma once

#include "foundation/core/GTable.h"
#include "foundation/services/GPrefSections.h"
#include "foundation/services/GSettingsInterface.h"

class GEncoding;
class GOutStream;

// One store of settings: sections of key/value texts with a dirty flag and nested
// transactions. Subclasses decide where the store is loaded from and saved to.
class GPrefModule : public GSettingsInterface {
public:
    explicit GPrefModule(GEncoding* inEncoding);
    ~GPrefModule() override;

    const GString& GetValue(const GBuffer& inSection, const GBuffer& inKey) const override;
    void SetValue(const GBuffer& inSection, const GBuffer& inKey, const GString& inValue) override;
    bool HasKey(const GBuffer& inSection, const GBuffer& inKey) const override;
    void Flush() override;
    void Reload() override;

    // Transactions nest; the outermost end rolls back unless any end asked to keep.
    virtual void BeginTransaction();
    virtual bool IsDirty() const;
    virtual void SetDirty(bool inDirty);
    virtual void EndTransaction(bool inKeep);
    // Stored so that it survives a rollback of the open transaction.
    virtual void SetValueKeepOnRollback(const GBuffer& inSection, const GBuffer& inKey,
                                        const GString& inValue);
    virtual void RemoveSection(const GBuffer& inSection);
    virtual void SetEncoding(GEncoding* inEncoding);
    // Both append to the output without clearing it.
    virtual void GetSectionNames(GTable<GBuffer>& outNames);
    virtual void GetKeys(const GBuffer& inSection, GTable<GBuffer>& outKeys);
    virtual void GetSection(const GBuffer& inSection, GPrefSection& outSection);
    virtual void RemoveKey(const GBuffer& inSection, const GBuffer& inKey);
    virtual void MergeFrom(GPrefModule& ioOther);
    virtual void Load() = 0;
    virtual void Save() = 0;

    // Writes the sections as a "#BEGINPREFS" document.
    void WriteText(GOutStream& outStream, GEncoding* inEncoding);
    GEncoding* GetEncoding() const { return mEncoding; }
    int32 GetTransactionDepth() const { return mTransactionDepth; }

protected:
    GPrefSections& Sections() { return mSections; }
    void ClearSections() { mSections.RemoveAll(); }
    void MarkClean() { mDirty = false; }
    // A key's value in a set of sections (the section made when missing), and its
    // look-up (null when absent).
    static void StoreValue(GPrefSections& ioSections, const GBuffer& inSection, const GBuffer& inKey,
                           const GString& inValue);
    static const GString* FindValue(const GPrefSections& inSections, const GBuffer& inSection,
                                    const GBuffer& inKey);

private:
    int32 mTransactionDepth = 0;
    bool mKeep = false;
    GPrefSections* mSnapshot = nullptr;
    bool mDirty = false;
    bool mSnapshotDirty = false;
    GPrefSections mSections;
    GEncoding* mEncoding = nullptr;
};
