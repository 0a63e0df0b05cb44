#pragma once

// The files the crash reporter keeps beside a dump, each named by the dump's path and a suffix. The
// crash handler starts a reporter only for a dump whose path leaves room for all of them, and the
// reporter refuses any other: a dump it took could otherwise neither wait for its turn nor be sent
// with its report.

#include <limits.h>

#include <cstddef>

inline constexpr char kDumpReportSuffix[] = ".xml";                  // the report sent with the dump
inline constexpr char kDumpWaitingSuffix[] = ".waiting";             // the dump waits for its turn
inline constexpr char kDumpWaitingWrittenSuffix[] = ".waiting.new";  // that mark while it is written

// The longest dump path, in bytes, for which every name beside it is a path the system takes
// (PATH_MAX counts the terminating zero).
inline constexpr std::size_t kLongestDumpPath = PATH_MAX - 1 - (sizeof kDumpWaitingWrittenSuffix - 1);
