#pragma once
// The editor of Kelvane3: its graphics factory, layout and refresh, handed to the plug-in.

// Gives the plug-in class the editor's functions; instances made afterwards have an editor.
void RegisterKelvane3Editor();
