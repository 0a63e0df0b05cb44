#pragma once

#include <string>
#include <vector>

namespace IPWorksKit::OAuth {

// The text with every occurrence of the secrets replaced by "<REDACTED>" (empty secrets are passed
// over). Only the given text is searched, never a mark put in, so that a secret that is a piece of
// the mark is masked like any other. Of occurrences that overlap, the first (at one place the
// longest) is replaced. The work grows with the length of the text times the number of secrets.
std::string MaskSecrets(const std::string& inText, const std::vector<std::string>& inSecrets);

}  // namespace IPWorksKit::OAuth
