#pragma once

// Something to do later: queued by one part of the program, executed by another.
class GCommand {
public:
    virtual ~GCommand() = default;
    virtual void Execute() = 0;
};
