// The state tests' helpers (a private data folder above all) serve the editor tests as well.
#include "state/support/StateTestSupport.cpp"
