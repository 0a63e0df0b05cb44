#pragma once

#include <utility>

// Holds an object and, while it owns it, deletes it on destruction. Release hands the
// object over: the holder keeps pointing at it but no longer owns it.
template <class T>
class GAutoPtr {
public:
    explicit GAutoPtr(T* inObject = nullptr, bool inOwns = true)
        : mOwns(inObject != nullptr && inOwns), mObject(inObject)
    {}
    GAutoPtr(GAutoPtr&& ioOther) noexcept : mOwns(ioOther.mOwns), mObject(ioOther.mObject)
    {
        ioOther.mOwns = false;
    }
    GAutoPtr& operator=(GAutoPtr&& ioOther) noexcept
    {
        if (this != &ioOther) {
            Reset();
            std::swap(mOwns, ioOther.mOwns);
            mObject = ioOther.mObject;
        }
        return *this;
    }
    GAutoPtr(const GAutoPtr&) = delete;
    GAutoPtr& operator=(const GAutoPtr&) = delete;
    ~GAutoPtr() { Reset(); }

    T* Get() const { return mObject; }
    T* operator->() const { return mObject; }
    T& operator*() const { return *mObject; }
    bool Owns() const { return mOwns; }

    T* Release()
    {
        mOwns = false;
        return mObject;
    }

private:
    void Reset()
    {
        if (mOwns)
            delete mObject;
        mOwns = false;
        mObject = nullptr;
    }

    bool mOwns;
    T* mObject;
};
