#pragma once

#include "foundation/core/GDateTime.h"

#include <QString>

namespace Velmora {

class FileHandler;

// File dates through the foundation library; failures go to the handler's error log.

// The creation (or modification) date of an existing path; false when it cannot be read.
bool GetDateTimeInfo(FileHandler& inHandler, const QString& inPath, bool inCreation, GDateTime& outDate);
// Writes the date when it differs from the current one (the zone is not compared).
void SetDateTimeInfo(FileHandler& inHandler, const QString& inPath, bool inCreation, const GDateTime& inDate);
// The destination gets the source's creation and modification dates.
void CopyDateTimeInfo(FileHandler& inHandler, const QString& inSource, const QString& inDestination);
void CopyCreationDate(FileHandler& inHandler, const QString& inSource, const QString& inDestination);

}  // namespace Velmora
