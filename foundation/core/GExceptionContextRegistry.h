#pragma once

#include "foundation/core/GMessageText.h"
#include "foundation/core/GTable.h"

class GExceptionContext;

// The per-thread stacks of exception contexts, keyed by the full thread handle.
// The lock is held only while a stack is looked up or entered; a stack is used
// only by its own thread. A stack stays until the process ends and is reused by
// a later thread that gets the same handle (it is empty by then).
namespace GExceptionContextRegistry {

using Stack = GTable<GExceptionContext*>;

// The calling thread's stack, created when absent.
Stack& GetThreadContextStack();
// The calling thread's stack, or null.
Stack* FindThreadContextStack();
// The message of the calling thread's innermost context; empty when there is none.
GMessageText GetCurrentContextMessage();

}  // namespace GExceptionContextRegistry
