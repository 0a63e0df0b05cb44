#pragma once

// The network library's e-mail sender. So far it offers the message texts of e-mail sending,
// which the library registers when it starts.
class GNSendEmail {
public:
    // Registers the English e-mail texts (ids 99500 to 99606) in the "enUS" string table.
    static void RegisterMessages();
};
