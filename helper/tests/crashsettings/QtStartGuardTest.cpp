// Qt's fatal end of a start that fails (an abort, which the crash handler would report) becomes the
// guard's own end: helper/tests/programs/QtStartProgram.cpp starts Qt under a guard.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

struct QtStart {
    int exitCode;  // -1: ended by a signal
    QString output;
};

QtStart StartQt(const QStringList& arguments)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TRAVOK_BINARY_DIR "/bin/helper_tests_QtStartProgram"), arguments);
    EXPECT_TRUE(program.waitForFinished(60000));
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            QString::fromUtf8(program.readAllStandardOutput())};
}

TEST(QtStartGuardTest, AQtThatCannotStartEndsThroughTheGuardAndNotInAnAbort)
{
    const QtStart failed = StartQt({"-platform", "xcb"});
    EXPECT_EQ(failed.exitCode, 7);
    EXPECT_TRUE(failed.output.startsWith("guarded: ")) << failed.output.toStdString();
    EXPECT_TRUE(failed.output.contains("no Qt platform plugin could be initialized"))
        << failed.output.toStdString();

    const QtStart started = StartQt({"-platform", "offscreen"});
    EXPECT_EQ(started.exitCode, 0);
    EXPECT_TRUE(started.output.isEmpty()) << started.output.toStdString();
}

}  // namespace
