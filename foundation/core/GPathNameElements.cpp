#include "foundation/core/GPathName.h"

#include "foundation/core/GPathUnits.h"
#include "foundation/core/GTextUnits.h"

using GPathUnits::Units;

namespace {

// Index of the name's last '.', or npos.
size_t LastDot(const Units& inName)
{
    return inName.rfind(u'.');
}

}  // namespace

bool GPathName::HasParent() const
{
    int32 nameStart = GetLastElementIndex();
    if (nameStart < 0)
        return IsAbsolute();
    return nameStart > 0;
}

GString GPathName::GetName() const
{
    int32 nameStart = GetLastElementIndex();
    if (nameStart < 0)
        return GString();
    GString name;
    ToPlatformText(GTextUnits::ToString(GTextUnits::Of(mText).substr(size_t(nameStart))), name);
    return name;
}

GString GPathName::GetNameWithoutExtension() const
{
    Units name = GTextUnits::Of(GetName());
    size_t dot = LastDot(name);
    if (dot == Units::npos || dot == 0)
        return GTextUnits::ToString(name);
    return GTextUnits::ToString(name.substr(0, dot));
}

GString GPathName::GetExtension() const
{
    Units name = GTextUnits::Of(GetName());
    size_t dot = LastDot(name);
    if (dot == Units::npos || dot == 0 || dot + 1 == name.size())
        return GString();
    return GTextUnits::ToString(name.substr(dot + 1));
}

bool GPathName::HasExtension() const
{
    size_t dot = LastDot(GTextUnits::Of(GetName()));
    return dot != Units::npos && dot > 0;
}

void GPathName::SetName(const GString& inName)
{
    GString name;
    FromPlatformText(inName, name);
    int32 nameStart = GetLastElementIndex();
    if (nameStart >= 0) {
        // "/x" keeps its "/"; "a/x" loses the '/' before the name too.
        size_t cut = nameStart >= 2 ? size_t(nameStart - 1) : size_t(nameStart);
        mText = GTextUnits::ToString(GTextUnits::Of(mText).substr(0, cut));
    }
    if (mText.IsEmpty())
        SetText(name);
    else
        AppendText(name);
}

void GPathName::SetExtension(const GString& inExtension)
{
    Units name = GTextUnits::Of(GetName());
    if (name.empty())
        return;
    Units extension = GTextUnits::Of(inExtension);
    size_t dot = LastDot(name);
    if (dot != Units::npos && dot > 0) {
        if (dot + 1 == name.size())
            name += extension;
        else
            name = name.substr(0, dot) + u"." + extension;
    } else {
        name += u"." + extension;
    }
    SetName(GTextUnits::ToString(name));
}

void GPathName::SetNameKeepExtension(const GString& inBaseName)
{
    GString extension = GetExtension();
    GString name(inBaseName);
    if (!extension.IsEmpty()) {
        name.Append(GString("."));
        name.Append(extension);
    }
    SetName(name);
}

GPathName GPathName::GetParent() const
{
    int32 nameStart = GetLastElementIndex();
    GPathName parent;
    if (nameStart < 0)
        parent.SetPath(mText);
    else if (nameStart == 1)
        parent.SetText(GString("/"));
    else if (nameStart > 1)
        parent.SetPath(GTextUnits::ToString(GTextUnits::Of(mText).substr(0, size_t(nameStart - 1))));
    return parent;
}

GPathName GPathName::GetRoot() const
{
    GPathName root;
    if (IsAbsolute())
        root.SetText(GString("/"));
    return root;
}

GPathName GPathName::GetPathBelowRoot() const
{
    Units text = GTextUnits::Of(mText);
    if (!text.empty() && text[0] == u'/')
        text.erase(0, 1);
    GPathName below;
    if (!text.empty())
        below.SetPath(GTextUnits::ToString(text));
    return below;
}
