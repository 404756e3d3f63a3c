// The install step of scripts/run and scripts/test, run against stand-ins for id, dpkg-query,
// sudo and apt-get: as root, as a user with sudo (which resets the environment, as Debian's
// does) and as a user without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ToolRunner.h"

using namespace k3test;

namespace {

const std::string kCommon = std::string(K3_SOURCE_DIR) + "/scripts/common.sh";

// Fake commands go in the tools folder, and sudo alone goes in a separate folder, so each run
// decides whether sudo is on PATH.
class InstallStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        run({"/bin/mkdir", "-p", tools, withSudo});
        // Links to a few real commands, because PATH during the install step holds only these
        // folders; the fake sudo relies on env.
        for (const char* real : {"dirname", "nproc", "grep", "env"})
            run({"/bin/ln", "-s", firstMatch(std::string("/usr/bin/") + real), tools + "/" + real});
        // id prints FAKE_UID whatever its arguments are, so "0" makes the caller root.
        script(tools + "/id", "echo \"$FAKE_UID\"");
        // Installed unless named in FAKE_MISSING; the package is the last argument.
        script(tools + "/dpkg-query",
               "for p; do :; done; case \" $FAKE_MISSING \" in *\" $p \"*) exit 1;; esac; printf 'install ok installed'");
        // Each apt-get call is logged with the DEBIAN_FRONTEND it received, so a frontend lost on
        // the way would show up in the log.
        script(tools + "/apt-get", "echo \"apt-get $* DEBIAN_FRONTEND=$DEBIAN_FRONTEND\" >> \"$LOG\"");
        // env -i keeps only PATH and LOG, so DEBIAN_FRONTEND reaches apt-get only if the install
        // step passes it on the command line itself.
        script(withSudo + "/sudo", "echo sudo >> \"$LOG\"; exec env -i PATH=\"$PATH\" LOG=\"$LOG\" \"$@\"");
    }
    void script(const std::string& path, const std::string& body)
    {
        writeFile(path, "#!/bin/sh\n" + body + "\n");
        run({"/bin/chmod", "+x", path});
    }
    RunResult install(const std::string& uid, const std::string& missing, bool sudo)
    {
        // bash sources common.sh, which arrives as $1, with "install" standing as $0, and then
        // calls k3_install; the folder holding sudo goes first on PATH when sudo is wanted.
        return run({"/bin/bash", "-c", "source \"$1\" && k3_install", "install", kCommon},
                   {"PATH=" + (sudo ? withSudo + ":" : std::string()) + tools, "LOG=" + log, "FAKE_UID=" + uid,
                    "FAKE_MISSING=" + missing});
    }
    // An empty string means nothing was ever called, because the log is only created by the first
    // call.
    std::string calls() const { return exists(log) ? readFile(log) : ""; }

    // dir has to be declared before the paths below, since members are set up in declaration order
    // and the paths are built from it.
    TempDir dir;
    const std::string tools = dir.file("tools");
    const std::string withSudo = dir.file("sudo");
    const std::string log = dir.file("calls.log");
};

} // namespace

TEST_F(InstallStep, RootInstallsWithoutSudo)
{
    const RunResult r = install("0", "xvfb zam-plugins", false);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The log lists zam-plugins before xvfb, the reverse of FAKE_MISSING, so the order follows the
    // order in which k3_install checks its packages.
    EXPECT_EQ(calls(), "apt-get update -qq DEBIAN_FRONTEND=noninteractive\n"
                       "apt-get install -y -qq --no-install-recommends zam-plugins xvfb DEBIAN_FRONTEND=noninteractive\n");
}

TEST_F(InstallStep, UserInstallsThroughSudoKeepingTheFrontend)
{
    const RunResult r = install("1000", "xvfb", true);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Each apt-get call is preceded by a sudo line, and the frontend is still set even though the
    // fake sudo wipes the environment.
    EXPECT_EQ(calls(), "sudo\napt-get update -qq DEBIAN_FRONTEND=noninteractive\n"
                       "sudo\napt-get install -y -qq --no-install-recommends xvfb DEBIAN_FRONTEND=noninteractive\n");
}

TEST_F(InstallStep, UserWithoutSudoIsToldWhatToInstall)
{
    const RunResult r = install("1000", "xvfb zam-plugins", false);
    EXPECT_NE(r.exitCode, 0);
    // Neither root nor able to use sudo, the step runs nothing and fails with the package list and
    // the command the user should run.
    EXPECT_EQ(calls(), "");
    EXPECT_NE(r.err.find("missing packages: zam-plugins xvfb"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("apt-get install --no-install-recommends zam-plugins xvfb"), std::string::npos) << r.err;
}

TEST_F(InstallStep, NothingMissingInstallsNothing)
{
    const RunResult r = install("1000", "", false);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(r.out, "");
}
