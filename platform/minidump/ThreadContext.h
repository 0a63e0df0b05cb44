#pragma once

// A thread's registers in the dump's x86-64 context record, from the two places Linux gives them:
// the context a signal handler receives, and what ptrace reads from a stopped thread.

#include "platform/minidump/MinidumpFormat.h"

#include <sys/user.h>
#include <ucontext.h>

namespace minidump {

void ContextFromSignal(ContextAmd64& context, const ucontext_t& signalContext);

void ContextFromPtrace(ContextAmd64& context, const user_regs_struct& registers,
                       const user_fpregs_struct& floatingPoint);

}  // namespace minidump
