#pragma once
// Marks what the plug-in's library lets the graphics backend it loads call; everything else in it
// stays hidden.
#define K3_BACKEND_API __attribute__((visibility("default")))
