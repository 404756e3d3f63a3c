// The editor's test programs keep their data folders where the core tests keep theirs: in a fresh
// temporary directory, never in the user's.
#include "core/support/TestDataHome.cpp"
