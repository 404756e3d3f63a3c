/*
 * Splits command-line arguments, starting at index first, into positional arguments, valued
 * options and flags. A valued option takes its value after '=' or from the next argument and may
 * repeat; all values are kept in order. The accessors return the last value or all of them.
 * Helpers parse and format numbers and read the --run-loop choice.
 */
#include "Options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace k3host {

Options Options::parse(int argc, char** argv, int first, const std::set<std::string>& valued,
                       const std::set<std::string>& flagNames)
{
    Options o;
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        // Only arguments longer than "--" count as options, so "--" itself and single-dash
        // arguments such as "-x" become positional.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::string name = a, value;
            // The split is at the first '=', so "--x=a=b" gives the value "a=b".
            const size_t eq = a.find('=');
            const bool inlineValue = eq != std::string::npos;
            if (inlineValue) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
            }
            if (valued.count(name)) {
                if (!inlineValue) {
                    if (i + 1 >= argc) throw UsageError("option " + name + " needs a value");
                    // The next argument is taken as the value even if it starts with "--".
                    value = argv[++i];
                }
                o.values[name].push_back(value);
            } else if (flagNames.count(name) && !inlineValue) {
                o.flags.insert(name);
            } else {
                throw UsageError("unknown option " + name);
            }
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

const std::vector<std::string>& Options::all(const std::string& name) const
{
    // A static empty vector lets an absent name still return a valid reference.
    static const std::vector<std::string> none;
    auto it = values.find(name);
    return it == values.end() ? none : it->second;
}

std::string Options::last(const std::string& name, const std::string& fallback) const
{
    auto it = values.find(name);
    return it == values.end() || it->second.empty() ? fallback : it->second.back();
}

double Options::number(const std::string& name, double fallback) const
{
    auto it = values.find(name);
    if (it == values.end() || it->second.empty()) return fallback;
    double v = 0;
    // Only the last value is checked, and a bad value throws instead of falling back.
    if (!parseNumber(it->second.back(), v)) throw UsageError("option " + name + " needs a number, not \"" + it->second.back() + "\"");
    return v;
}

bool parseNumber(const std::string& text, double& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Trailing text ("1.5x"), and infinities or NaN (including overflow), are rejected; out is
    // left unchanged on failure.
    if (*end != 0 || !std::isfinite(v)) return false;
    out = v;
    return true;
}

std::string formatNumber(double v)
{
    char text[32];
    // %g keeps six significant digits, so 1234567 becomes "1.23457e+06".
    std::snprintf(text, sizeof(text), "%g", v);
    return text;
}

bool contextRunLoopOption(const Options& o)
{
    const std::string where = o.last("--run-loop", "component");
    if (where != "component" && where != "editor")
        throw UsageError("--run-loop takes component or editor, not \"" + where + "\"");
    // Returns true only for "component", the default, which matches the meaning of
    // setContextRunLoop's argument.
    return where == "component";
}

} // namespace k3host
