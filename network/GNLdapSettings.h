#pragma once

#include <QString>

#include <cstdint>

// The parameters of one directory connection, in the order of GNLdapConnectionImp::Configure,
// and their one-line text form: the eight fields, each as the Base64 of its UTF-8 text (numbers
// in decimal, flags as "0" or "1"), joined with ";". Stored texts rely on this form.
class GNLdapSettings {
public:
    GNLdapSettings() = default;
    explicit GNLdapSettings(const QString& inText) { FromText(inText); }

    // A text of fewer than seven items is no settings text: the settings are cleared. Use TLS is
    // read only from a text of exactly eight items.
    void FromText(const QString& inText);
    QString ToText() const;
    void Clear() { *this = GNLdapSettings(); }

    // The text form in a file of its own, readable by its owner only (it holds the password).
    // False when the file cannot be written or read.
    bool WriteToFile(const QString& inPath) const;
    bool ReadFromFile(const QString& inPath);

    QString server;
    uint32_t port = 0;
    uint32_t version = 0;
    QString user;  // domain\user carries the domain prefix
    QString password;
    QString baseDN;  // empty: the server's default naming context
    bool useDomainPrefix = true;
    bool useTLS = false;
};
