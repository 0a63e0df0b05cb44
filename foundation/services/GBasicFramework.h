#pragma once

// Starts and stops the foundation library as a whole. Both are counted: only the
// first start and the last end do work. Safe to call from any thread.
bool BasicFrameworkInit();
void BasicFrameworkExit();
// As BasicFrameworkExit; an exception that escapes it ends the process.
void BasicFrameworkExitNoThrow() noexcept;
// The number of starts not yet matched by an end.
int BasicFrameworkStartCount();
