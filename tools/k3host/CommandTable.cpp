// The command table: names, entry points and the texts of the usage and of "k3host NAME --help".
#include <cstdio>

#include "Commands.h"

namespace k3host {

// Built once on the first call as a function-local static and returned by reference, so the
// pointers that findCommand hands out stay valid while the program runs.
const std::vector<Command>& commands()
{
    // Each entry holds the name, the entry point, the synopsis, the one-line summary and the
    // option text. Every option text ends in a newline so that commandUsage can append it as it
    // stands, and "" means the help ends after the summary.
    static const std::vector<Command> table = {
        {"info", commandInfo, "BUNDLE", "factory record, classes and audio buses", ""},
        {"params", commandParams, "BUNDLE", "parameters: default, range and unit, flags, a list's choices",
         "  one tab-separated line a parameter after a header line: id, title, unit, steps, default\n"
         "  (normalised and plain), its display text, plain minimum and maximum, flags, and the choices\n"
         "  of a list (\"|\" between them), which --set takes as values\n"},
        {"process", commandProcess, "BUNDLE IN.wav OUT.wav [options]",
         "run a file through the plug-in and write a 32-bit float WAV",
         "  --set \"Title=value\"          a value for the whole file; \"#id=value\" names the parameter\n"
         "                               by id. The value is plain (a number in the unit k3host params\n"
         "                               shows) or one of a list's choices; out of range is clamped\n"
         "  --automate \"Title@S=value\"   a point at S seconds; it takes effect at its own sample\n"
         "  --bypass                     the plug-in's bypass on\n"
         "  --state-in FILE              load a state first; parameters that the plug-in does not let\n"
         "                               a host automate are set this way (or in its editor)\n"
         "  --state-out FILE             save the state after processing\n"
         "  --sidechain SC.wav           feed the sidechain bus\n"
         "  --compensate                 move the output back by the latency and run the tail out, so\n"
         "                               that it lines up with the input (without it, it is delayed)\n"
         "  --block N|random|random:MAX  block size (512); --block-pattern N,N,... repeats a list\n"
         "  --no-split                   keep the blocks whole at points (points at their offsets)\n"
         "  --offline                    offline processing mode\n"
         "  --run-loop component|editor  where the host offers its run loop: in the initialize\n"
         "                               context (default), or only to an editor's frame\n"
         "  --progress, --no-progress    progress bar on stderr (default: files over 10 s, on a terminal)\n"},
        {"bench", commandBench, "BUNDLE [options]", "time the plug-in on noise: ns per frame, real-time factor",
         "  --seconds S (10)  --rate R (48000)  --channels C (2)  --block N (512)  --runs R (5)\n"
         "  --set \"Title=value\"  --bypass  --state-in FILE   as for process\n"},
        {"gen", commandGen, "OUT.wav [options]", "write a music-like demo signal",
         "  --seconds S (10)  --rate R (48000)  --channels C (2)\n"},
        {"editor", commandEditor, "BUNDLE [options]", "the plug-in's own editor in an X11 window",
         "  --seconds S            keep it open S seconds (with none of the options: until it is closed)\n"
         "  --screenshot OUT.png   at the end, save what the window shows\n"
         "  --script FILE          first play a script as real input events (XTest), one action a line:\n"
         "                         click|rclick|hover X Y, dclick X Y [shift|ctrl|alt],\n"
         "                         drag X1 Y1 X2 Y2 [shift|ctrl|alt], wheel X Y D [shift|ctrl|alt],\n"
         "                         type TEXT, key Return|Escape|Tab, tick N (20 ms each),\n"
         "                         wait MS, shot OUT.png, param TITLE; X Y in pixels of the view;\n"
         "                         host TITLE=VALUE (as the host's automation), load FILE (a state)\n"
         "  --reopen N             open and close the view N times before\n"
         "  --run-loop component|editor   run loop in the initialize context (default) or only in the frame\n"
         "  Needs an X server (xvfb-run -a k3host editor ... gives a virtual one).\n"},
    };
    return table;
}

// An exact, case-sensitive match against the table. If two names were equal, the first entry would
// win.
const Command* findCommand(const std::string& name)
{
    for (const Command& c : commands())
        if (name == c.name) return &c;
    return nullptr;
}

std::string usage()
{
    std::string text = "usage: k3host COMMAND ...   (k3host COMMAND --help shows its options)\n";
    for (const Command& c : commands()) {
        // Long enough for the padded name and synopsis; snprintf truncates anything past 159
        // characters instead of overflowing.
        char line[160];
        // The name is padded to 8 columns and the synopsis to 32 so the summaries line up; the
        // longest synopsis, "BUNDLE IN.wav OUT.wav [options]" at 31 characters, still fits.
        std::snprintf(line, sizeof(line), "  %-8s %-32s ", c.name, c.synopsis);
        text += line + std::string(c.summary) + "\n";
    }
    return text;
}

std::string commandUsage(const Command& c)
{
    // The synopsis line, then the summary, then the option block verbatim; with no options the
    // text ends at the summary's newline.
    return std::string("usage: k3host ") + c.name + " " + c.synopsis + "\n" + c.summary + "\n" + c.options;
}

} // namespace k3host
