// Which folder names the programs refuse: only those Qt would read with bytes lost, wherever Qt takes
// them from.
#include "helper/crashsettings/UserFolders.h"

#include "testing/ScopedVariable.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One case: variables to set, whose values may hold "<home>" and "<config>"; the text of
// user-dirs.dirs; the folders to check; and the expected message, empty when no name is refused.
struct UserFolderCase {
    const char* name;
    std::vector<std::pair<const char*, std::string>> variables;
    const char* userDirs;  // the user-dirs file's text in XDG_CONFIG_HOME; null: none
    std::vector<UserFolder> folders;
    std::string problem;  // "<home>" and "<config>" stand for the test's folders
};

void PrintTo(const UserFolderCase& c, std::ostream* out)
{
    *out << c.name;
}

// Replaces every "<home>" first and then every "<config>" with the test's temporary paths. This
// lets the expected messages name folders whose paths differ on each run.
std::string WithFolders(std::string text, const std::string& home, const std::string& config)
{
    for (const auto& [name, folder] :
         {std::pair<std::string, std::string>("<home>", home), {"<config>", config}})
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name))
            text.replace(at, name.size(), folder);
    return text;
}

class UserFolderNameProblemTest : public ::testing::TestWithParam<UserFolderCase> {};

TEST_P(UserFolderNameProblemTest, RefusesOnlyNamesQtWouldChange)
{
    const UserFolderCase& c = GetParam();
    travok::testing::TemporaryFolder home("user-folders-home");
    travok::testing::TemporaryFolder config("user-folders-config");
    // Each variable set once, so that each puts back the value the test found.
    std::map<std::string, std::string> values = {{"HOME", home.Path()}, {"XDG_CONFIG_HOME", config.Path()}};
    // A case's own HOME or XDG_CONFIG_HOME replaces the default entry in the map, instead of
    // adding a second ScopedVariable for the same name.
    for (const auto& [name, value] : c.variables)
        values[name] = WithFolders(value, home.Path(), config.Path());
    // A std::list never moves its elements, so each ScopedVariable stays where it was built until
    // the list is destroyed at the end of the test.
    std::list<travok::testing::ScopedVariable> variables;
    for (const auto& [name, value] : values)
        variables.emplace_back(name.c_str(), value);
    // The file goes into the folder XDG_CONFIG_HOME names, matching the "<config>/user-dirs.dirs"
    // the messages cite. The temporary ofstream is closed at the end of the statement, before the
    // check reads it.
    if (c.userDirs)
        std::ofstream(config.File("user-dirs.dirs")) << c.userDirs;
    // Folders are checked in the order given. A case that expects a message expects exactly one,
    // with the odd byte shown escaped as \xE9.
    EXPECT_EQ(UserFolderNameProblem(c.folders).toStdString(),
              WithFolders(c.problem, home.Path(), config.Path()));
}

// Ending shared by every message that refuses a name.
const std::string kNoText = " has a name that is no valid UTF-8 text";

// Some pairs differ only in the folder asked for. The same odd HOME under a relative
// XDG_CONFIG_HOME is refused for Autostart but not for Config. For Documents, only the last
// XDG_DOCUMENTS_DIR line of the file counts, and other folders of the file are never refused.
INSTANTIATE_TEST_SUITE_P(
    Folders, UserFolderNameProblemTest,
    ::testing::Values(
        UserFolderCase{"TextNamesEverywhere",
                       {{"XDG_DATA_HOME", "<home>/Daten"}, {"XDG_CACHE_HOME", "<home>/caché"}},
                       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
                       {UserFolder::Config, UserFolder::Data, UserFolder::Cache, UserFolder::Documents,
                        UserFolder::Autostart},
                       ""},
        UserFolderCase{"RelativeTextName", {{"XDG_DATA_HOME", "reldata"}}, nullptr, {UserFolder::Data}, ""},
        UserFolderCase{"RelativeOddName",
                       {{"XDG_DATA_HOME", "reld\xE9"}},
                       nullptr,
                       {UserFolder::Data},
                       "the folder \"reld\\xE9\" (XDG_DATA_HOME)" + kNoText},
        UserFolderCase{"OddHomeUnderARelativeConfigFolderForQt",
                       {{"HOME", "<home>/caf\xE9"}, {"XDG_CONFIG_HOME", "relconfig"}},
                       nullptr,
                       {UserFolder::Config},
                       ""},
        UserFolderCase{"OddHomeUnderARelativeConfigFolderForAutostart",
                       {{"HOME", "<home>/caf\xE9"}, {"XDG_CONFIG_HOME", "relconfig"}},
                       nullptr,
                       {UserFolder::Autostart},
                       "the folder \"<home>/caf\\xE9\" (HOME)" + kNoText},
        UserFolderCase{
            "DocumentsInUserDirs",
            {},
            "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dok\xE9\"\n",
            {UserFolder::Documents},
            "the folder \"<home>/Dok\\xE9\" (XDG_DOCUMENTS_DIR in \"<config>/user-dirs.dirs\")" + kNoText},
        UserFolderCase{
            "DocumentsUnquotedElsewhere",
            {},
            "XDG_DOCUMENTS_DIR=/srv/Dok\xE9\r\n",
            {UserFolder::Documents},
            "the folder \"/srv/Dok\\xE9\" (XDG_DOCUMENTS_DIR in \"<config>/user-dirs.dirs\")" + kNoText},
        UserFolderCase{"LastDocumentsLineCounts",
                       {},
                       "XDG_DOCUMENTS_DIR=\"$HOME/Dok\xE9\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n",
                       {UserFolder::Documents},
                       ""},
        UserFolderCase{"OtherFoldersOfTheFileAreNotQtsDocuments",
                       {},
                       "XDG_MUSIC_DIR=\"$HOME/Mus\xE9\"\n",
                       {UserFolder::Documents},
                       ""}),
    [](const ::testing::TestParamInfo<UserFolderCase>& info) { return info.param.name; });

}  // namespace
