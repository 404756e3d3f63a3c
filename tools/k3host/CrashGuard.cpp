/*
 * Reports a fatal signal together with the current stage of work, then exits with status 3.
 * installCrashGuard handles segmentation fault, bus error, illegal instruction, arithmetic fault
 * and abort on a separate stack. setStage and Stage keep the stage in an atomic pointer, and Stage
 * restores the previous one when it leaves scope, so stages nest.
 */
#include "CrashGuard.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

namespace k3host {

namespace {

std::atomic<const char*> gStage{"starting"};
// The separate stack lets the handler run even when a stack overflow raised the SIGSEGV.
char gAltStack[64 * 1024];

void writeText(const char* s)
{
    if (s) {
        ssize_t ignored = write(2, s, strlen(s));
        (void)ignored;
    }
}

extern "C" void onFatalSignal(int sig)
{
    // Only async-signal-safe calls from here on.
    const char* name = sig == SIGSEGV ? "segmentation fault"
                       : sig == SIGBUS ? "bus error"
                       : sig == SIGILL ? "illegal instruction"
                       : sig == SIGFPE ? "arithmetic fault"
                       : sig == SIGABRT ? "abort"
                                        : "fatal signal";
    writeText("k3host: error: crashed (");
    writeText(name);
    writeText(") while ");
    writeText(gStage.load());
    writeText("\n");
    // _exit skips destructors and atexit handlers, which are not safe to run inside a signal
    // handler.
    _exit(3);
}

} // namespace

void installCrashGuard()
{
    stack_t ss{};
    ss.ss_sp = gAltStack;
    ss.ss_size = sizeof(gAltStack);
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_handler = onFatalSignal;
    sa.sa_flags = SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(sig, &sa, nullptr);
}

void setStage(const char* what) { gStage.store(what); }

// Only the pointer is stored, so the text must live until the stage is replaced; a string literal
// does.
Stage::Stage(const char* what) : mPrevious(gStage.exchange(what)) {}
Stage::~Stage() { gStage.store(mPrevious); }

} // namespace k3host
