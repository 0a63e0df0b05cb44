#pragma once

#include <functional>
#include <map>
#include <string>

namespace IPWorksKit {

// The named settings of one component, reached through its configuration method with texts of
// the form "Name=Value" (a bare "Name" reads the setting). Names are matched ignoring case.
class Settings {
public:
    // Returns a result code: IPWORKS_OK, or IPWORKS_ERROR_INVALID_VALUE for a value it refuses.
    using Setter = std::function<int(const std::string& inValue)>;
    using Getter = std::function<std::string()>;

    void Add(const std::string& inName, Setter inSetter, Getter inGetter);
    // "True"/"False" in any case, or 1/0; read back as "True"/"False".
    void AddBool(const std::string& inName, bool& ioTarget);
    // A decimal integer.
    void AddInt(const std::string& inName, int& ioTarget);
    void AddText(const std::string& inName, std::string& ioTarget);

    // Reads "True"/"False" in any case, or 1/0; false for any other text.
    static bool ParseBool(const std::string& inValue, bool& outValue);

    // Applies one configuration text. On failure outError holds a description.
    int Apply(const std::string& inText, std::string& outAnswer, std::string& outError) const;

private:
    struct Entry {
        Setter set;
        Getter get;
    };
    struct LessIgnoringCase {
        bool operator()(const std::string& inLeft, const std::string& inRight) const;
    };

    std::map<std::string, Entry, LessIgnoringCase> mEntries;
};

}  // namespace IPWorksKit
