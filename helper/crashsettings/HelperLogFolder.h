#pragma once

#include <QString>

// Where Travok_Helper keeps its log, "$XDG_DATA_HOME/Velmora/TravokHelper/logs" (~/.local/share
// when unset), whichever program asks: the crash reporter notes the outcome of each run there.
QString HelperLogFolder();

inline constexpr char kHelperLogFileName[] = "log.txt";
