#include "foundation/core/GExceptionContextRegistry.h"

#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GHashTable.h"
#include "foundation/core/PUNIXMutexImp.h"

#include <pthread.h>
#include <type_traits>

// The whole handle is the key: two live threads whose handles share their low
// 32 bits must not share a stack.
static_assert(std::is_integral<pthread_t>::value, "thread handles are used as hash keys");

namespace GExceptionContextRegistry {

namespace {

class Registry {
public:
    Registry() : mStacks(5) {}
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Contexts still pushed at exit belong to their guards and are left alone.
    ~Registry()
    {
        for (int32 slot = 0; slot < mStacks.GetCapacity(); ++slot) {
            if (mStacks.IsOccupied(slot))
                delete mStacks.GetValue(slot);
        }
    }

    Stack* Find(pthread_t inThread)
    {
        PUNIXMutexLocker locker(mLock);
        Stack** stack = mStacks.Lookup(inThread);
        return stack ? *stack : nullptr;
    }

    Stack& FindOrCreate(pthread_t inThread)
    {
        PUNIXMutexLocker locker(mLock);
        if (Stack** stack = mStacks.Lookup(inThread))
            return **stack;
        auto* stack = new Stack;
        try {
            mStacks.Insert(inThread, stack);
        } catch (...) {
            delete stack;
            throw;
        }
        return *stack;
    }

private:
    PUNIXMutexImp mLock;
    GHashTable<pthread_t, Stack*> mStacks;
};

Registry& TheRegistry()
{
    static Registry sRegistry;
    return sRegistry;
}

}  // namespace

Stack& GetThreadContextStack()
{
    return TheRegistry().FindOrCreate(pthread_self());
}

Stack* FindThreadContextStack()
{
    return TheRegistry().Find(pthread_self());
}

GMessageText GetCurrentContextMessage()
{
    Stack* stack = FindThreadContextStack();
    if (stack == nullptr || stack->IsEmpty())
        return GMessageText();
    return (*stack)[stack->GetCount() - 1]->GetMessage();
}

}  // namespace GExceptionContextRegistry
