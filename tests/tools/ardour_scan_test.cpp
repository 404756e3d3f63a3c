// A real host's scanner indexes the bundle: Debian's Ardour VST 3 scanner loads it in its own
// process and writes its cache record.
#include <gtest/gtest.h>

#include <regex>

#include "support/ToolRunner.h"

using namespace k3test;

namespace {

// The scanner ships in Ardour's library folder, whose name carries the major version.
std::string findScanner()
{
    for (const char* pattern : {"/usr/lib/ardour*/ardour-vst3-scanner", "/usr/lib/*/ardour*/ardour-vst3-scanner",
                                "/usr/local/lib/ardour*/ardour-vst3-scanner"}) {
        const std::string found = firstMatch(pattern);
        if (!found.empty()) return found;
    }
    return "";
}

} // namespace

TEST(ArdourScanner, IndexesTheEffectClass)
{
    const std::string scanner = findScanner();
    ASSERT_FALSE(scanner.empty()) << "Ardour's VST 3 scanner is not installed (Debian package ardour)";
    const std::string libDir = scanner.substr(0, scanner.rfind('/'));

    TempDir home;
    const std::string bundle = home.file("Kelvane3.vst3");
    ASSERT_EQ(run({"/bin/cp", "-r", K3_BUNDLE_PATH, bundle}).exitCode, 0);

    const RunResult r = run({scanner, "-v", "-f", bundle}, {"HOME=" + home.path(), "LD_LIBRARY_PATH=" + libDir}, 120);
    ASSERT_EQ(r.signal, 0) << r.out << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string all = r.out + r.err;

    std::smatch m;
    ASSERT_TRUE(std::regex_search(all, m, std::regex("<VST3Info [^>]*uid=\"F2AEE70D00DE4F4E5A4E54525A783739\"[^>]*>")))
        << all;
    const std::string record = m.str(0);
    EXPECT_NE(record.find("name=\"Kelvane3\""), std::string::npos) << record;
    EXPECT_NE(record.find("category=\"Fx|Dynamics\""), std::string::npos) << record;
    EXPECT_NE(record.find("version=\"3.5.4\""), std::string::npos) << record;
    EXPECT_NE(record.find("n_inputs=\"2\""), std::string::npos) << record;
    EXPECT_NE(record.find("n_outputs=\"2\""), std::string::npos) << record;
    EXPECT_NE(all.find("'Kelvane3' 'Audio Module Class'"), std::string::npos) << all;
    // The compatibility class is not an effect and must not be indexed as one.
    EXPECT_EQ(std::regex_search(all, std::regex("uid=\"F2AEE70F")), false) << all;
    EXPECT_NE(all.find("Saved VST3 plugin cache"), std::string::npos) << all;
}
