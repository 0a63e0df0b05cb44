#pragma once

#include "foundation/core/GTypes.h"

#include <memory>

// The value a ring message carries: an id, a kind, a payload of bytes and a text (the sender's
// address once a message has arrived). The message owns copies of what it is given and hands out
// copies: each getter returns a new block of the length it reports plus one zero byte.
class GNetworkMessage {
public:
    GNetworkMessage(int32 inID, int32 inKind);
    // The payload is the text up to its zero byte (none for null).
    GNetworkMessage(const char* inData, int32 inID, int32 inKind);
    GNetworkMessage(const void* inData, int32 inLength, int32 inID, int32 inKind);
    GNetworkMessage(const GNetworkMessage& inOther);
    GNetworkMessage& operator=(const GNetworkMessage& inOther);
    virtual ~GNetworkMessage();

    virtual void SetIDAndKind(int32 inID, int32 inKind);
    virtual int32 GetID() const;
    // The text up to its zero byte; null gives the empty text.
    virtual void SetText(const char* inText);
    virtual std::unique_ptr<char[]> GetText(int32& outLength) const;
    virtual int32 GetKind() const;
    // inLength bytes (zero bytes included; null only with 0); returns the length.
    virtual int32 SetData(const void* inData, int32 inLength);
    // The text up to its zero byte as the payload; null gives an empty payload.
    virtual int32 SetData(const char* inText);
    virtual std::unique_ptr<char[]> GetData(int32& outLength) const;

private:
    // A block of inLength bytes and a zero byte.
    static std::unique_ptr<char[]> CopyBlock(const void* inBytes, int32 inLength);

    int32 mID;
    int32 mKind;
    std::unique_ptr<char[]> mData;
    int32 mDataLength = 0;
    std::unique_ptr<char[]> mText;
    int32 mTextLength = 0;
};
