#pragma once

// The process-wide default instance of one encoding class. The slot holds one
// reference; a default still installed at process exit loses that reference.
template <class T>
class GDefaultEncoding {
public:
    // The installed instance without a new reference; null when none is installed.
    static T* Get() { return sSlot.mInstance; }

    // Takes a reference to the new instance (null allowed), then releases the old one.
    static void Set(T* inInstance)
    {
        if (inInstance != nullptr)
            inInstance->AddRef();
        T* old = sSlot.mInstance;
        sSlot.mInstance = inInstance;
        if (old != nullptr)
            old->Release();
    }

private:
    struct Slot {
        T* mInstance = nullptr;
        ~Slot()
        {
            if (mInstance != nullptr)
                mInstance->Release();
            mInstance = nullptr;
        }
    };
    static inline Slot sSlot;
};
