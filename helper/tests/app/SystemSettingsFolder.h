#pragma once

#include "testing/TemporaryFolder.h"

#include <QByteArray>
#include <QtGlobal>

#include <filesystem>
#include <fstream>
#include <string>

namespace settingstest {

// The system's settings folders in a temporary folder for the test's time, as a desktop session lists
// them: the session's own folder, then the general one (/etc/xdg).
class SystemSettingsFolder {
public:
    SystemSettingsFolder() : mDirs(qgetenv("XDG_CONFIG_DIRS"))
    {
        qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(mFolder.Path() + "/session:" + mFolder.Path()));
    }
    ~SystemSettingsFolder()
    {
        if (mDirs.isNull())
            qunsetenv("XDG_CONFIG_DIRS");
        else
            qputenv("XDG_CONFIG_DIRS", mDirs);
    }
    SystemSettingsFolder(const SystemSettingsFolder&) = delete;
    SystemSettingsFolder& operator=(const SystemSettingsFolder&) = delete;

    // The general folder's file of the helper.
    void Write(const std::string& text) const { WriteIn(mFolder.Path(), text); }
    // The session's folder's file of the helper.
    void WriteSession(const std::string& text) const { WriteIn(mFolder.Path() + "/session", text); }
    std::string FilePath() const { return mFolder.Path() + "/Velmora/Travok_Helper.conf"; }

private:
    static void WriteIn(const std::string& folder, const std::string& text)
    {
        std::filesystem::create_directories(folder + "/Velmora");
        std::ofstream(folder + "/Velmora/Travok_Helper.conf", std::ios::trunc) << text;
    }

    const QByteArray mDirs;
    travok::testing::TemporaryFolder mFolder{"system-settings"};
};

}  // namespace settingstest
