#pragma once

#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"

// Receives progress: a value, a maximum and a status text. Every change calls a
// notification, which subclasses turn into user feedback. No lock of its own.
class GProgressor {
public:
    GProgressor() = default;
    GProgressor(const GProgressor&) = delete;
    GProgressor& operator=(const GProgressor&) = delete;
    virtual ~GProgressor();

    void SetMaximum(int64 inMaximum);
    void SetText(const GString& inText);
    // Only a larger value is taken.
    void RaiseValue(int64 inValue);
    // Any value is taken, also a smaller one.
    void SetValue(int64 inValue);
    // Back to "not started" (-1).
    void Reset();
    void Complete();

    int64 GetValue() const { return mValue; }
    int64 GetMaximum() const { return mMaximum; }
    const GString& GetText() const { return mText; }

protected:
    virtual void OnValueChanged();
    virtual void OnMaximumChanged();
    virtual void OnTextChanged();

    int64 mValue = -1;
    int64 mMaximum = -1;
    GString mText;
};
