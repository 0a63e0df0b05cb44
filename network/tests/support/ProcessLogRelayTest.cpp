/*
 * Sets a ProcessLogRelay over a ProcessLogWriter as the current log interface and checks the file:
 * errors become ERROR, warnings and info INFO, details DEBUG, a non-empty context is put before
 * the message with a colon, %1 stays as written, and nothing is written after ResetCurrent.
 */
#include "network/support/ProcessLogRelay.h"
#include "network/support/ProcessLogWriter.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

using travok::testing::TemporaryFolder;
using TravokCommunication::ProcessLogWriter;
using Velmora::ILogInterface;

namespace {

QStringList LinesWithoutStamps(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // mid(24) drops the 23-character time stamp and the space after it.
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
        lines << line.mid(24);
    return lines;
}

}  // namespace

TEST(ProcessLogRelay, BroadcastsReachTheProcessLogByLevelAndAsTheyStand)
{
    TemporaryFolder temp;
    const QString folder = QString::fromStdString(temp.Path());
    {
        // A size of 1 turns debug lines on, so the detail is written.
        ProcessLogWriter log(folder, 1, "log.txt");
        ILogInterface::SetCurrent(new Velmora::ProcessLogRelay(&log));
        ILogInterface::BroadcastError("Not uploaded: /tmp/%1 is a pipe.", "Walk");
        ILogInterface::BroadcastWarning("retrying", "FileHandler::remove");
        ILogInterface::BroadcastInfo("kept", "");
        ILogInterface::BroadcastDetail("left over", "FileHandler::copy");
        // Deletes the relay while log still exists, so the relay never outlives the writer it
        // points to.
        ILogInterface::ResetCurrent();
        ILogInterface::BroadcastError("after the reset", "Walk");
    }
    EXPECT_EQ(
        LinesWithoutStamps(folder + "/log.txt"),
        QStringList({"[ERROR] Walk: Not uploaded: /tmp/%1 is a pipe.", "[INFO] FileHandler::remove: retrying",
                     "[INFO] kept", "[DEBUG] FileHandler::copy: left over"}));
}
