#include "foundation/core/PMacTextConventions.h"

// Low byte first: the memory order of UTF-16 on x86-64, so text needs no swapping.
int32 PMacGetTextByteOrder()
{
    return 0;
}

// The library's text files keep their CR line end on every platform, so files stay interchangeable.
bool PMacLineEndHasCR()
{
    return true;
}

// No LF for the same reason: the library writes CR alone (and reads CR, LF and CR LF).
bool PMacLineEndHasLF()
{
    return false;
}

void PMacGetLineEndFlags(bool& outHasCR, bool& outHasLF)
{
    outHasCR = PMacLineEndHasCR();
    outHasLF = PMacLineEndHasLF();
}
