/*
 * Fills the dump's x86-64 context record from either the context a signal handler receives or the
 * registers ptrace reads. Both functions first zero the record, so any field their source lacks
 * stays zero. They then copy the registers one by one and set contextFlags to mark which register
 * groups are valid. The signal path has no ds, es or ss, and it adds floating point only when the
 * kernel supplied an fpregs area.
 */
#include "platform/minidump/ThreadContext.h"

#include "platform/minidump/SafeCalls.h"

#if !defined(__x86_64__)
#error "The minidump writer knows the x86-64 thread context only"
#endif

namespace minidump {

// This makes the ptrace floating-point block fit fltSave exactly, so ContextFromPtrace can copy it
// as one run of bytes.
static_assert(sizeof(user_fpregs_struct) == sizeof(ContextAmd64::fltSave));

void ContextFromSignal(ContextAmd64& c, const ucontext_t& uc)
{
    sys::Zero(&c, sizeof c);
    const greg_t* g = uc.uc_mcontext.gregs;
    // The floating-point flag is added below only when fpregs is present.
    c.contextFlags = kContextControl | kContextInteger | kContextSegments;
    c.rax = g[REG_RAX];
    c.rcx = g[REG_RCX];
    c.rdx = g[REG_RDX];
    c.rbx = g[REG_RBX];
    c.rsp = g[REG_RSP];
    c.rbp = g[REG_RBP];
    c.rsi = g[REG_RSI];
    c.rdi = g[REG_RDI];
    c.r8 = g[REG_R8];
    c.r9 = g[REG_R9];
    c.r10 = g[REG_R10];
    c.r11 = g[REG_R11];
    c.r12 = g[REG_R12];
    c.r13 = g[REG_R13];
    c.r14 = g[REG_R14];
    c.r15 = g[REG_R15];
    c.rip = g[REG_RIP];
    c.eFlags = static_cast<uint32_t>(g[REG_EFL]);
    // cs, gs and fs packed into one register, 16 bits each.
    uint64_t segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    // cs comes from bits 0-15, gs from bits 16-31 and fs from bits 32-47; the casts keep just
    // those 16 bits.
    c.segCs = static_cast<uint16_t>(segments);
    c.segGs = static_cast<uint16_t>(segments >> 16);
    c.segFs = static_cast<uint16_t>(segments >> 32);
    // fpregs may be null when the kernel saved no floating-point state; fltSave then stays zero
    // and the flag stays unset.
    if (uc.uc_mcontext.fpregs) {
        static_assert(sizeof(*uc.uc_mcontext.fpregs) == sizeof c.fltSave);
        sys::Copy(c.fltSave, uc.uc_mcontext.fpregs, sizeof c.fltSave);
        c.mxCsr = uc.uc_mcontext.fpregs->mxcsr;
        c.contextFlags |= kContextFloatingPoint;
    }
}

void ContextFromPtrace(ContextAmd64& c, const user_regs_struct& r, const user_fpregs_struct& fp)
{
    sys::Zero(&c, sizeof c);
    // ptrace supplies every group, including all six segment registers, so every flag is set at
    // once.
    c.contextFlags = kContextControl | kContextInteger | kContextSegments | kContextFloatingPoint;
    c.rax = r.rax;
    c.rcx = r.rcx;
    c.rdx = r.rdx;
    c.rbx = r.rbx;
    c.rsp = r.rsp;
    c.rbp = r.rbp;
    c.rsi = r.rsi;
    c.rdi = r.rdi;
    c.r8 = r.r8;
    c.r9 = r.r9;
    c.r10 = r.r10;
    c.r11 = r.r11;
    c.r12 = r.r12;
    c.r13 = r.r13;
    c.r14 = r.r14;
    c.r15 = r.r15;
    c.rip = r.rip;
    c.eFlags = static_cast<uint32_t>(r.eflags);
    c.segCs = static_cast<uint16_t>(r.cs);
    c.segDs = static_cast<uint16_t>(r.ds);
    c.segEs = static_cast<uint16_t>(r.es);
    c.segFs = static_cast<uint16_t>(r.fs);
    c.segGs = static_cast<uint16_t>(r.gs);
    c.segSs = static_cast<uint16_t>(r.ss);
    sys::Copy(c.fltSave, &fp, sizeof c.fltSave);
    c.mxCsr = fp.mxcsr;
}

}  // namespace minidump
