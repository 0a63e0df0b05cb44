#include "testing/SmallFileTree.h"

#include "testing/Descriptor.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace travok::testing {

namespace {

constexpr int kFolders = 10;
constexpr int kFilesPerFolder = 20;

std::string FileOf(int inFolder, int inFile)
{
    return "/f" + std::to_string(inFolder) + "/" + std::to_string(inFile) + ".txt";
}

void Make(const std::string& inFolder)
{
    if (::mkdir(inFolder.c_str(), 0755) != 0)
        throw SystemError("making " + inFolder);
}

bool Holds(const std::string& inFile, const std::string& inText)
{
    std::ifstream file(inFile, std::ios::binary);
    return file
           && std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()) == inText;
}

}  // namespace

void MakeSmallFileTree(const std::string& inTree)
{
    Make(inTree);
    std::ofstream(inTree + "/top.txt") << "/top.txt";
    for (int folder = 0; folder < kFolders; ++folder) {
        Make(inTree + "/f" + std::to_string(folder));
        for (int file = 0; file < kFilesPerFolder; ++file)
            std::ofstream(inTree + FileOf(folder, file)) << FileOf(folder, file);
    }
}

std::string WhatTheSmallFileTreeLacks(const std::string& inTree)
{
    if (!Holds(inTree + "/top.txt", "/top.txt"))
        return inTree + "/top.txt";
    for (int folder = 0; folder < kFolders; ++folder)
        for (int file = 0; file < kFilesPerFolder; ++file)
            if (!Holds(inTree + FileOf(folder, file), FileOf(folder, file)))
                return inTree + FileOf(folder, file);
    return std::string();
}

}  // namespace travok::testing
