#pragma once

// Platform-independent base of the file implementations; no operations of its own.
class GCommonFileImp {
public:
    GCommonFileImp() = default;
    GCommonFileImp(const GCommonFileImp&) = delete;
    GCommonFileImp& operator=(const GCommonFileImp&) = delete;
    virtual ~GCommonFileImp() = default;
};
