#pragma once

class GBuffer;
class GString;

// Named sections of key/value texts, however they are stored.
class GSettingsInterface {
public:
    GSettingsInterface() = default;
    GSettingsInterface(const GSettingsInterface&) = delete;
    GSettingsInterface& operator=(const GSettingsInterface&) = delete;
    virtual ~GSettingsInterface() = default;

    virtual const GString& GetValue(const GBuffer& inSection, const GBuffer& inKey) const = 0;
    virtual void SetValue(const GBuffer& inSection, const GBuffer& inKey, const GString& inValue) = 0;
    virtual bool HasKey(const GBuffer& inSection, const GBuffer& inKey) const = 0;
    virtual void Flush() = 0;
    virtual void Reload() = 0;
};
