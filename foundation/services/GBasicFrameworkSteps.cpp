#include "foundation/services/GBasicFrameworkSteps.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GAllocatorIdler.h"
#include "foundation/core/GDateTime.h"
#include "foundation/core/GDefaultProgressCenter.h"
#include "foundation/core/GDelayedMessageBase.h"
#include "foundation/core/GException.h"
#include "foundation/core/GFileKind.h"
#include "foundation/core/GMacExpertEncoding.h"
#include "foundation/core/GMacRomanEncoding.h"
#include "foundation/core/GMessageText.h"
#include "foundation/core/GPDFDocEncoding.h"
#include "foundation/core/GStandardEncoding.h"
#include "foundation/core/GStringFileLoader.h"
#include "foundation/core/GStringTables.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/GWinAnsiEncoding.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/GIdleTimeManager.h"
#include "foundation/services/GPrefs.h"
#include "foundation/services/GStringFileList.h"
#include "foundation/services/GTraceLog.h"
#include "foundation/services/GUnits.h"
#include "foundation/services/GUserMessageHandler.h"
#include "foundation/services/PMacPathCharacters.h"
#include "foundation/services/PMacPlatformStartup.h"

namespace {

// The name of English in Roman and in Japanese script, shown by the string-file catalogue.
const GStringTableRow kLanguageNames[] = {{GStringFileList::kRomanNameID, "English"},
                                          {GStringFileList::kJapaneseNameID, "English"}};

}  // namespace

bool GBasicFrameworkSteps::StartPlatform()
{
    return PMacInitPathCharacters() && PMacPlatformStartup();
}

void GBasicFrameworkSteps::InstallDefaults()
{
    GDelayedMessageBase::InitializeQueue();
    InitStringFileLoader();
    GAllocatorIdler::SetInstance(new GAllocatorIdler);
    InstallEncodings();
    GProgressCenter::SetDefault(new GDefaultProgressCenter);
    GTraceLog::SetInstance(new GTraceLog);
}

void GBasicFrameworkSteps::InstallEncodings()
{
    GUnicodeEncoding::InitializeTables();
    // The table encodings need the Unicode default before Standard and Mac Expert exist.
    GASCIIEncoding::SetDefault(new GASCIIEncoding);
    GMacRomanEncoding::SetDefault(new GMacRomanEncoding);
    GPDFDocEncoding::SetDefault(new GPDFDocEncoding);
    GUnicodeEncoding::SetDefault(new GUnicodeEncoding);
    GMacExpertEncoding::SetDefault(new GMacExpertEncoding);
    GStandardEncoding::SetDefault(new GStandardEncoding);
    GUTF8Encoding::SetDefault(new GUTF8Encoding);
    GWinAnsiEncoding::SetDefault(new GWinAnsiEncoding);
}

void GBasicFrameworkSteps::RemoveEncodings()
{
    GUnicodeEncoding::ReleaseTables();
    GWinAnsiEncoding::SetDefault(nullptr);
    GUTF8Encoding::SetDefault(nullptr);
    GUnicodeEncoding::SetDefault(nullptr);
    GStandardEncoding::SetDefault(nullptr);
    GPDFDocEncoding::SetDefault(nullptr);
    GMacRomanEncoding::SetDefault(nullptr);
    GMacExpertEncoding::SetDefault(nullptr);
    GASCIIEncoding::SetDefault(nullptr);
}

void GBasicFrameworkSteps::RegisterTexts()
{
    InitStringTables();
    GStringFileList::SetInstance(new GStringFileList);
    GDateTime::RegisterStrings();
    RegisterUnitTexts();
    GMessageText::SetMeasurementFormatter(
        static_cast<GMessageText::MeasurementFormatter>(&GUnits::FormatMeasurement));
    GException::RegisterStrings();
    AddStringTable(GBuffer(GLanguageCodes::kDefault), "WinAnsiEncoding", kLanguageNames, 2, false);
}

void GBasicFrameworkSteps::StartServices()
{
    GPrefs::InitEncoding();
    GFileKind::InitTable();
    GIdleTimeManager::CreateInstance();
    GUserMessageHandler::CreateInstance();
}

void GBasicFrameworkSteps::StopAll()
{
    GUserMessageHandler::DeleteInstance();
    try {
        GPrefs::Shutdown();
    } catch (const GException&) {
        // A store that cannot be written must not keep the library from stopping.
    }
    GIdleTimeManager::DeleteInstance();
    GFileKind::ReleaseTable();
    GFileSystem::ReleaseSpecialFolders();
    GAllocatorIdler::SetInstance(nullptr);
    TerminateStringFileLoader();
    GDelayedMessageBase::TerminateQueue();
    GStringFileList::SetInstance(nullptr);
    GMessageText::SetMeasurementFormatter(nullptr);
    FreeStringTables();
    GTraceLog::SetInstance(nullptr);
    GProgressCenter::SetDefault(nullptr);
    RemoveEncodings();
    PMacPlatformShutdown();
    PMacTerminatePathCharacters();
}
