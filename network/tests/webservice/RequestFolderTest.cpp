// The temporary folders of web-service requests, and what a start removes of those that killed runs
// left behind.
#include "network/webservice/RequestFolder.h"

#include "testing/ScopedVariable.h"
#include "testing/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

namespace {

using travok::testing::TemporaryFolder;

// The test's own temporary folder as TMPDIR, for as long as it lives.
class RequestFolders : public ::testing::Test {
protected:
    QString Path(const QString& name) const
    {
        return QDir(QString::fromStdString(temporary.Path())).filePath(name);
    }

    TemporaryFolder temporary;
    const travok::testing::ScopedVariable mTemporaryVariable{"TMPDIR", temporary.Path()};
};

TEST_F(RequestFolders, ARequestsFolderLivesWithItAndIsNoLeftoverMeanwhile)
{
    QString path;
    QString program;
    {
        const RequestFolder running;
        ASSERT_TRUE(running.IsValid());
        path = running.Path();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QString::fromStdString(temporary.Path()));
        // "<program>-XXXXXX"
        program = QFileInfo(path).fileName().chopped(7);
        QStringList remained;
        EXPECT_TRUE(RequestFolder::RemoveLeftovers(program, remained).isEmpty());
        EXPECT_TRUE(remained.isEmpty());
        EXPECT_TRUE(QFileInfo(path).isDir()) << "a running request's folder went";
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Only empty folders of the program's name that nobody holds go; the rest stays, a folder of the name
// that holds something with its reason.
TEST_F(RequestFolders, AStartRemovesOnlyTheEmptyFoldersOfEndedRuns)
{
    const QString program = QStringLiteral("Travok_Helper");
    QStringList kept = {program + "-Full12", program + "-short", "Other-AbC123", program + "-Link12",
                        "elsewhere"};
    for (const QString& name : {program + "-AbC123", program + "-Full12", program + "-short",
                                QStringLiteral("Other-AbC123"), QStringLiteral("elsewhere")})
        ASSERT_TRUE(QDir().mkpath(Path(name))) << name.toStdString();
    QFile(Path(program + "-Full12/part")).open(QIODevice::WriteOnly);
    ASSERT_EQ(::symlink(QFile::encodeName(Path("elsewhere")).constData(),
                        QFile::encodeName(Path(program + "-Link12")).constData()),
              0);
    // Another user's folder of the name (only root can make one).
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkpath(Path(program + "-Other1")));
        ASSERT_EQ(::chown(QFile::encodeName(Path(program + "-Other1")).constData(), 65534, 65534), 0);
        kept << program + "-Other1";
    }

    QStringList remained;
    EXPECT_EQ(RequestFolder::RemoveLeftovers(program, remained), QStringList{Path(program + "-AbC123")});
    EXPECT_EQ(remained, QStringList{Path(program + "-Full12") + " (Directory not empty)"});
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(Path(name))) << name.toStdString();
}

}  // namespace
