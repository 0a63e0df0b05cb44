#pragma once

#include <QString>

// Where Travok_Helper keeps its data, "$XDG_DATA_HOME/Velmora/TravokHelper" (~/.local/share when
// unset), whichever program asks.
QString HelperDataFolder();

// Its log folder, "<data folder>/logs": the crash reporter notes the outcome of each run there.
QString HelperLogFolder();

inline constexpr char kHelperLogFileName[] = "log.txt";
