#include "foundation/core/GProgressor.h"

GProgressor::~GProgressor() = default;

void GProgressor::SetMaximum(int64 inMaximum)
{
    if (inMaximum == mMaximum)
        return;
    mMaximum = inMaximum;
    OnMaximumChanged();
}

void GProgressor::SetText(const GString& inText)
{
    if (!(inText != mText))
        return;
    mText = inText;
    OnTextChanged();
}

void GProgressor::RaiseValue(int64 inValue)
{
    if (inValue <= mValue)
        return;
    mValue = inValue;
    OnValueChanged();
}

void GProgressor::SetValue(int64 inValue)
{
    mValue = inValue;
    OnValueChanged();
}

void GProgressor::Reset()
{
    SetValue(-1);
}

void GProgressor::Complete()
{
    if (mValue < mMaximum)
        SetValue(mMaximum);
}

void GProgressor::OnValueChanged() {}

void GProgressor::OnMaximumChanged() {}

void GProgressor::OnTextChanged() {}
