#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GTable.h"

class GString;

// The user's languages.

// The first of the user's languages that has a table among the available codes (such as
// "enUS"), matched by its first two letters; "enUS" when none has.
void PMacGetPreferredLanguage(const GTable<GBuffer>& inAvailable, GBuffer& outLanguage);
// Whether the first preferred language is Japanese.
bool PMacUseJapaneseScript();
// The user's first preferred language as Unicode text; empty when none is stated.
void PMacGetFirstPreferredLanguage(GString& outLanguage);
