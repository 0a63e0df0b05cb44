#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GTable.h"

class GString;

// Perl-style regular expressions (Boost.Regex) over buffers and strings.
// Buffers passed as text or pattern are read up to their first zero byte unless
// a function says it takes all bytes. A bad pattern throws boost::regex_error.

bool RegexMatch(const GBuffer& text, const GBuffer& pattern);
bool RegexMatchPartial(const GBuffer& text, const GBuffer& pattern);
bool RegexSearch(const GBuffer& text, const GBuffer& pattern);
// Empty matches are left alone; the format uses $1, $& and $$.
GBuffer RegexReplace(const GBuffer& text, const GBuffer& pattern, const GBuffer& format);

// groups receives the whole match, then each marked group (empty when it took
// no part); it is emptied first whatever the outcome.
bool RegexMatchGroups(const GString& text, const char* pattern, bool caseSensitive, GTable<GString>& groups);
bool RegexMatchGroups(const GString& text, const char* pattern, GTable<GString>& groups);
bool RegexSearchGroups(const GBuffer& text, const char* pattern, bool caseSensitive, GTable<GBuffer>& groups);
bool RegexSearchGroups(const GBuffer& text, const char* pattern, GTable<GBuffer>& groups);
bool RegexSearchGroups(const GString& text, const char* pattern, bool caseSensitive, GTable<GString>& groups);
bool RegexSearchGroups(const GString& text, const char* pattern, GTable<GString>& groups);

bool IsValidRegex(const GBuffer& pattern);
