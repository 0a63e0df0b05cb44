#pragma once

#include <string>

// Active Directory's coded logon failures: the text of the first sub-code of its table ("525",
// "52e", ...) that occurs in a failure description; empty when none occurs.
std::string GNLdapSubCodeText(const std::string& inDescription);
// A description as a user reads it: one that names "AcceptSecurityContext" and a known sub-code
// becomes "Cannot connect to Active Directory server. " and the sub-code's text.
std::string GNLdapActiveDirectoryDescription(const std::string& inDescription);
