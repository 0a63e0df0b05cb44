#pragma once

// A dump's waiting mark is written under a name of its own ("<dump>.waiting.new"), locked (flock) by
// its writers meanwhile: a reporter's sweep takes such a file that nobody locks as what a writer that
// is gone left behind. Between the file's creation and its lock the sweep may take it all the same
// (remove it, or finish it as a mark): the writer then makes it anew.

// Creates the file named inName in the folder inFolder (a descriptor, or AT_FDCWD for a path), never
// one that is there, and locks it exclusively; it is the file under that name once locked. Allocates
// nothing: the crash handler calls it in a crashed process. The descriptor (close-on-exec), or -1 with
// errno set (a file that could not be locked is removed).
int CreateLockedMarkFile(int inFolder, const char* inName);
