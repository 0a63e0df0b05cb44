#pragma once

// Whether a printf format consumes at most one argument, a double: literal text,
// "%%", and at most one conversion f, F, e, E, g or G with flags, width,
// precision and an optional 'l' (no '*', no other conversion).
bool GIsSingleRealFormat(const char* inFormat);
