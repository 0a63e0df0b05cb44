#pragma once

#include <string>

// The message with the values of secret-bearing JSON members, form or query parameters (names
// containing "code", "secret" or "_token", in any case; blanks around "=" and in the value, which
// ends at "&" or the line end) and Authorization/Cookie header lines replaced by "<REDACTED>".
// Three passes in this order, each over the result of the one before; each reads the text once
// from left to right, so that the time grows with the length of the text and no stack does.
std::string GNMaskOAuth2Secrets(const std::string& inMessage);
