#pragma once

#include <map>
#include <string>

namespace SimpleWeb {

// Code and reason phrase ("404 Not Found"); the empty text for an unknown code.
const std::string& status_text(int status_code);

// The whole table, ordered by code.
const std::map<int, std::string>& status_texts();

}  // namespace SimpleWeb
