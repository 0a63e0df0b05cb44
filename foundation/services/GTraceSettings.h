#pragma once

class GTraceLog;

// Applies the trace preference file to a new log.
class GTraceSettings {
public:
    static void Read(GTraceLog& ioLog);
};
