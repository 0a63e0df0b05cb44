/*
 * Holds an id, a kind, a data block and a text block, each with its length. Every setter and
 * getter copies its block through CopyBlock, so each message owns its buffers and a getter returns
 * a fresh copy with its length in the out parameter. Copying a message goes through those getters.
 */
#include "network/GNetworkMessage.h"

#include <cstring>

GNetworkMessage::GNetworkMessage(int32 inID, int32 inKind) : mID(inID), mKind(inKind) {}

GNetworkMessage::GNetworkMessage(const char* inData, int32 inID, int32 inKind) : mID(inID), mKind(inKind)
{
    GNetworkMessage::SetData(inData);
}

GNetworkMessage::GNetworkMessage(const void* inData, int32 inLength, int32 inID, int32 inKind)
    : mID(inID), mKind(inKind)
{
    GNetworkMessage::SetData(inData, inLength);
}

GNetworkMessage::GNetworkMessage(const GNetworkMessage& inOther)
    : mID(inOther.GetID()), mKind(inOther.GetKind())
{
    // GetData and GetText also set this message's lengths to the other's.
    mData = inOther.GetData(mDataLength);
    mText = inOther.GetText(mTextLength);
}

GNetworkMessage& GNetworkMessage::operator=(const GNetworkMessage& inOther)
{
    if (this != &inOther) {
        mID = inOther.GetID();
        mKind = inOther.GetKind();
        mData = inOther.GetData(mDataLength);
        mText = inOther.GetText(mTextLength);
    }
    return *this;
}

GNetworkMessage::~GNetworkMessage() = default;

void GNetworkMessage::SetIDAndKind(int32 inID, int32 inKind)
{
    mID = inID;
    mKind = inKind;
}

int32 GNetworkMessage::GetID() const
{
    return mID;
}

void GNetworkMessage::SetText(const char* inText)
{
    mTextLength = inText == nullptr ? 0 : static_cast<int32>(std::strlen(inText));
    mText = CopyBlock(inText, mTextLength);
}

std::unique_ptr<char[]> GNetworkMessage::GetText(int32& outLength) const
{
    outLength = mTextLength;
    return CopyBlock(mText.get(), mTextLength);
}

int32 GNetworkMessage::GetKind() const
{
    return mKind;
}

int32 GNetworkMessage::SetData(const void* inData, int32 inLength)
{
    // A null pointer or a negative length stores an empty block. The stored length is returned.
    mDataLength = inData == nullptr || inLength < 0 ? 0 : inLength;
    mData = CopyBlock(inData, mDataLength);
    return mDataLength;
}

int32 GNetworkMessage::SetData(const char* inText)
{
    return SetData(static_cast<const void*>(inText),
                   inText == nullptr ? 0 : static_cast<int32>(std::strlen(inText)));
}

std::unique_ptr<char[]> GNetworkMessage::GetData(int32& outLength) const
{
    outLength = mDataLength;
    return CopyBlock(mData.get(), mDataLength);
}

std::unique_ptr<char[]> GNetworkMessage::CopyBlock(const void* inBytes, int32 inLength)
{
    // One byte more than asked, so every block ends in a zero byte: 3 bytes give a 4-byte block. A
    // length of 0 still gives a 1-byte block, so no getter returns null.
    auto block = std::make_unique<char[]>(static_cast<std::size_t>(inLength) + 1);  // zero-filled
    if (inBytes != nullptr && inLength > 0)
        std::memcpy(block.get(), inBytes, static_cast<std::size_t>(inLength));
    return block;
}
