// Picked paths get one spelling per item before they are kept: the entries of a selection name the
// items, their names are the default job names, and a path given back finds its pick.
#include "helper/jobs/PickedPaths.h"

#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// A spelling of a path in the folder, and the path it comes to.
struct Spelling {
    const char* name;
    std::function<QString(const QString& folder)> spelled;
    std::function<QString(const QString& folder)> cleaned;
};

void PrintTo(const Spelling& spelling, std::ostream* out)
{
    *out << spelling.name;
}

class PickedPathSpellings : public ::testing::TestWithParam<Spelling> {};

TEST_P(PickedPathSpellings, AreCleanedToThePathTheyName)
{
    const travok::testing::TemporaryFolder temporary("picked-paths");
    const QString folder = QString::fromStdString(fs::canonical(temporary.Path()).string());
    fs::create_directories(temporary.File("pick/sub"));
    fs::create_directories(temporary.File("elsewhere/inner"));
    fs::create_symlink(temporary.File("elsewhere/inner"), temporary.File("pick/link"));
    EXPECT_EQ(PickedPaths::Cleaned(GetParam().spelled(folder)), GetParam().cleaned(folder));
}

const auto kPick = [](const QString& folder) { return folder + "/pick"; };

INSTANTIATE_TEST_SUITE_P(
    Paths, PickedPathSpellings,
    ::testing::Values(
        Spelling{"AsItIs", kPick, kPick},
        Spelling{"TrailingSlash", [](const QString& folder) { return folder + "/pick/"; }, kPick},
        Spelling{"DoubleSlashes", [](const QString& folder) { return folder + "//pick//"; }, kPick},
        Spelling{"DotParts", [](const QString& folder) { return folder + "/./pick/."; }, kPick},
        Spelling{"UpFromASubfolder", [](const QString& folder) { return folder + "/pick/./sub/.."; }, kPick},
        // Up from where the link leads, as the system goes, not back to the link's own folder.
        Spelling{"UpFromALink", [](const QString& folder) { return folder + "/pick/link/../inner"; },
                 [](const QString& folder) {
                     return QString::fromStdString(
                         fs::canonical(folder.toStdString() + "/elsewhere/inner").string());
                 }},
        Spelling{"UpFromSomethingNotThere", [](const QString& folder) { return folder + "/gone/../pick"; },
                 [](const QString& folder) { return folder + "/gone/../pick"; }},
        Spelling{"TheRoot", [](const QString&) { return QString("//"); },
                 [](const QString&) { return QString("/"); }},
        Spelling{"AboveTheRoot", [](const QString&) { return QString("/../tmp/"); },
                 [](const QString&) { return QString("/tmp"); }}),
    [](const ::testing::TestParamInfo<Spelling>& info) { return std::string(info.param.name); });

}  // namespace
