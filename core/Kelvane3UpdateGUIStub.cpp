// Stand-in for the editor refresh until the editor exists: without an editor there is nothing to bring in line.
#include "core/Kelvane3.h"

void Kelvane3::UpdateGUI() {}
