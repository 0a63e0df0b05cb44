#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GHashTable.h"
#include "foundation/core/GString.h"

// One section of a preference store: key (ASCII bytes) to value.
using GPrefSection = GHashTable<GBuffer, GString>;
// Section name (ASCII bytes) to section.
using GPrefSections = GHashTable<GBuffer, GPrefSection>;

// New sections start with room for five keys (seven slots).
constexpr int32 kPrefSectionExpectedCount = 5;

// Hash tables cannot be copied; stores copy them for snapshots and merges.
void CopyPrefSection(const GPrefSection& inSource, GPrefSection& outCopy);
void CopyPrefSections(const GPrefSections& inSource, GPrefSections& outCopy);
