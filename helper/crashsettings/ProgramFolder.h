#pragma once

#include <string>

// The running program's own executable, as the bytes of its path (/proc/self/exe: argv[0] can name
// anything, and a folder's name need not be UTF-8 text). Empty when it cannot be read.
std::string OwnExecutablePath();

// The folder that holds it, as bytes; empty when the executable's path cannot be read.
std::string OwnProgramFolder();
