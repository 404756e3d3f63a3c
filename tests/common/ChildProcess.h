// A case run in a child process, so that a crash is the case's failure and not the test program's.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace k3test
{

// Runs `child` (which ends the process itself) in a fork and expects it to exit 0; `codes` says
// what its other exit codes mean.
template <typename Child>
void ExpectChildSucceeds(const std::string& name, const char* codes, Child&& child)
{
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0)
  {
    child();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFSIGNALED(status))
    ADD_FAILURE() << name << ": the child died of signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status))
                  << ")";
  else
    EXPECT_EQ(WEXITSTATUS(status), 0) << name << " (exit codes: " << codes << ")";
}

} // namespace k3test
