#pragma once

// Raises a hash table's walk counter for the lifetime of a walk over its slots.
template <class Table>
class GPrefWalk {
public:
    explicit GPrefWalk(Table& ioTable) : mTable(ioTable) { mTable.BeginIteration(); }
    ~GPrefWalk() { mTable.EndIteration(); }
    GPrefWalk(const GPrefWalk&) = delete;
    GPrefWalk& operator=(const GPrefWalk&) = delete;

private:
    Table& mTable;
};
