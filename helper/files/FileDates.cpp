/*
 * Reads, writes and copies file creation and modification dates through the foundation library's
 * file system layer, and sends failures to the handler's error log. Each public call first checks
 * that the path is non-empty and exists. It then holds a BasicFrameworkSafeInitializer for its
 * scope and runs the foundation call through RunLogged, which turns a GException, or any other
 * throw, into a logged message and a false result. A copy reads each date from the source and
 * writes it to the destination only when the read succeeded.
 */
#include "helper/files/FileDates.h"

#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/services/GFileSystem.h"
#include "helper/files/AppleFiles.h"
#include "helper/files/FileHandler.h"
#include "network/support/QtConversions.h"

#include <QFileInfo>

#include <functional>

namespace Velmora {

namespace {

// Runs a date step; a failure is logged as "<message> <path>: <reason>" and answered false.
bool RunLogged(FileHandler& inHandler, const QString& inMessage, const QString& inPath,
               const QString& inContext, const std::function<void(const GPathName&)>& inStep)
{
    QString reason;
    try {
        inStep(QStringToGPathName(inPath, false));
        return true;
    } catch (const GException& failure) {
        // Catching here keeps an exception from the foundation layer away from the caller; its
        // full message becomes the logged reason.
        reason = GStringToQString(failure.GetFullMessageString());
    } catch (...) {
        reason = QStringLiteral("unknown error");
    }
    inHandler.logError(inMessage.arg(inPath, reason), inContext);
    return false;
}

void ReadDate(const GPathName& inPath, bool inCreation, GDateTime& outDate)
{
    if (inCreation)
        GFileSystem::GetCreationDate(inPath, outDate);
    else
        GFileSystem::GetModificationDate(inPath, outDate);
}

void CopyDates(FileHandler& inHandler, const QString& inSource, const QString& inDestination, bool inBoth)
{
    BasicFrameworkSafeInitializer framework;
    // Without a started framework no date can be touched, so the copy does nothing and logs
    // nothing.
    if (!framework.IsStarted())
        return;
    // Creation comes first; when inBoth is false the loop breaks before modification, so
    // CopyCreationDate copies only the creation date.
    for (bool creation : {true, false}) {
        if (!creation && !inBoth)
            break;
        GDateTime date;
        // A date that could not be read, or a missing source, is not written; RunLogged has
        // already logged any failed read.
        if (GetDateTimeInfo(inHandler, inSource, creation, date))
            SetDateTimeInfo(inHandler, inDestination, creation, date);
    }
}

}  // namespace

bool GetDateTimeInfo(FileHandler& inHandler, const QString& inPath, bool inCreation, GDateTime& outDate)
{
    if (inPath.isEmpty() || !QFileInfo::exists(inPath))
        return false;
    BasicFrameworkSafeInitializer framework;
    return RunLogged(inHandler, QStringLiteral("Cannot get datetime info for %1: %2"), inPath,
                     QStringLiteral("GetDateTimeInfo"),
                     [&](const GPathName& inItem) { ReadDate(inItem, inCreation, outDate); });
}

void SetDateTimeInfo(FileHandler& inHandler, const QString& inPath, bool inCreation, const GDateTime& inDate)
{
    if (inPath.isEmpty() || !QFileInfo::exists(inPath))
        return;
    BasicFrameworkSafeInitializer framework;
    RunLogged(inHandler, QStringLiteral("Cannot set datetime info for %1: %2"), inPath,
              QStringLiteral("SetDateTimeInfo"), [&](const GPathName& inItem) {
                  GDateTime current;
                  ReadDate(inItem, inCreation, current);
                  if (current == inDate)
                      return;
                  if (inCreation)
                      GFileSystem::SetCreationDate(inItem, inDate);
                  else
                      GFileSystem::SetModificationDate(inItem, inDate);
              });
}

void CopyDateTimeInfo(FileHandler& inHandler, const QString& inSource, const QString& inDestination)
{
    CopyDates(inHandler, inSource, inDestination, true);
}

void CopyCreationDate(FileHandler& inHandler, const QString& inSource, const QString& inDestination)
{
    CopyDates(inHandler, inSource, inDestination, false);
}

}  // namespace Velmora
