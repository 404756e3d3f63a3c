// Every core test program keeps its data folders in a fresh temporary directory, never in the user's.
#include <cstdlib>
#include <string>

namespace
{

struct TestDataHome
{
  TestDataHome()
  {
    char dir[] = "/tmp/k3test-data-XXXXXX";
    if (mkdtemp(dir))
      setenv("XDG_DATA_HOME", dir, 1);
  }
};

const TestDataHome gTestDataHome;

} // namespace
