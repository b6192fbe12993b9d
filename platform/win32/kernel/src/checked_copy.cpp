#include "checked_copy.h"

#include <signal.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

namespace zelq {

#if defined(__x86_64__) && defined(__linux__)

// One instruction does the copy; a fault on it resumes at the fault exit
// instead of ending the process. Neither sanitizer sees these accesses, as
// neither saw those of the system call they replace.
extern "C" int zelq_copy_checked(void* to, const void* from, size_t size);
extern "C" const char zelq_copy_checked_move[];
extern "C" const char zelq_copy_checked_fault[];
asm(R"(
  .text
  .p2align 4
  .globl zelq_copy_checked
  .hidden zelq_copy_checked
  .type zelq_copy_checked, @function
zelq_copy_checked:
  .byte 0xf3, 0x0f, 0x1e, 0xfa
  mov %rdx, %rcx
  .globl zelq_copy_checked_move
  .hidden zelq_copy_checked_move
zelq_copy_checked_move:
  rep movsb
  xor %eax, %eax
  ret
  .globl zelq_copy_checked_fault
  .hidden zelq_copy_checked_fault
zelq_copy_checked_fault:
  mov $1, %eax
  ret
  .size zelq_copy_checked, .-zelq_copy_checked
)");

namespace {

struct sigaction g_previous[2];

void Chain(int signal, siginfo_t* info, void* context) {
  const struct sigaction& previous = g_previous[signal == SIGBUS];
  if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) return previous.sa_sigaction(signal, info, context);
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) return previous.sa_handler(signal);
  // Fault again with the default action, which ends the process as if we
  // had never been here.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
}

void OnFault(int signal, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  if (uc->uc_mcontext.gregs[REG_RIP] == reinterpret_cast<greg_t>(zelq_copy_checked_move)) {
    uc->uc_mcontext.gregs[REG_RIP] = reinterpret_cast<greg_t>(zelq_copy_checked_fault);
    return;
  }
  Chain(signal, info, context);
}

void Install() {
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &g_previous[0]);
  sigaction(SIGBUS, &action, &g_previous[1]);
}

}  // namespace

bool CopyChecked(void* to, const void* from, size_t size) {
  static std::once_flag installed;
  std::call_once(installed, Install);
  return size == 0 || zelq_copy_checked(to, from, size) == 0;
}

#else

// Elsewhere the kernel checks: our own memory through the system call.
bool CopyChecked(void* to, const void* from, size_t size) {
  if (size == 0) return true;
  iovec local{to, size};
  iovec remote{const_cast<void*>(from), size};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

#endif

}  // namespace zelq
