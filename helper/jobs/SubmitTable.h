#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// The picked paths of the submits by id, with the order in which they were stored. A page that picks
// again and again and submits only some of its picks (each pick of several paths also makes one submit
// per path) would make the table grow for as long as the helper runs: it keeps a bounded number of
// submits, and forgets the oldest ones beyond it. Not guarded: its owner locks it.
class SubmitTable {
public:
    static constexpr int kDefaultCapacity = 1000;
    explicit SubmitTable(int capacity = kDefaultCapacity) : mCapacity(capacity) {}

    bool Contains(int submitId) const { return mSubmits.count(submitId) != 0; }
    // Empty for a submit the table does not hold.
    QStringList Paths(int submitId) const;
    int Size() const { return int(mSubmits.size()); }
    int Capacity() const { return mCapacity; }

    // Stores the submit as the newest one, in place of one of the same id.
    void Store(int submitId, const QStringList& paths);
    // The submit's paths, taken out of the table.
    QStringList Take(int submitId);
    void Remove(int submitId);
    // Removes the first of the submit's paths that equals the path; nothing for an unknown one.
    void RemovePath(int submitId, const QString& path);

    // Forgets the oldest submits beyond the capacity, except those that keep(id) holds on to (an
    // upload running, a selection being answered); the ids forgotten, oldest first.
    std::vector<int> ForgetOldest(const std::function<bool(int)>& keep);

private:
    struct Submit {
        QStringList paths;
        std::uint64_t stored;
    };
    std::map<int, Submit> mSubmits;
    std::map<std::uint64_t, int> mByAge;  // when stored -> submit id
    std::uint64_t mNextStored = 0;
    int mCapacity;
};
