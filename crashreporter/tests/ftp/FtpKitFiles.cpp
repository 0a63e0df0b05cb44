/*
 * Takes the running program's folder from the /proc/self/exe link and builds the kit folder and
 * library path beside it.
 */
#include "FtpKitFiles.h"

#include <boost/filesystem.hpp>

namespace ftptest {

std::string ProgramFolder()
{
    return boost::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

GPathName KitFolder()
{
    return GPathName(ProgramFolder().c_str());
}

std::string KitLibraryFile()
{
    return ProgramFolder() + "/libipworks.so.20.0";
}

}  // namespace ftptest
