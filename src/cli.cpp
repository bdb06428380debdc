#include "cli.h"

#include "ai_chat.h"
#include "bom.h"
#include "classify.h"
#include "design_index.h"
#include "details.h"
#include "erc.h"
#include "json_dump.h"
#include "json_text.h"
#include "loader.h"
#include "memory_reserve.h"
#include "platform_files.h"
#include "resolve.h"
#include "sample.h"
#include "settings.h"
#include "summary.h"
#include "svg.h"
#include "trace.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

namespace vq {

namespace {

using Args = std::vector<std::string>;

void writeOut(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }
void writeErr(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stderr); }

/// Loads args[1]; on failure writes the common "Error: " line and returns null.
std::shared_ptr<Schematic> loadOrReport(const Args& args) {
    std::string err;
    auto s = loadInput(args[1], &err);
    if (!s) writeErr("Error: " + err + "\n");
    return s;
}

int cmdSummary(const Args& args) {
    auto s = loadOrReport(args);
    if (!s) return 1;
    std::string out = summaryText(*s, 200);
    for (const std::string& w : s->warnings) out += "Warning: " + w + "\n";
    writeOut(out);
    return 0;
}

int cmdListComponents(const Args& args) {
    auto s = loadOrReport(args);
    if (!s) return 1;
    std::string out;
    const std::vector<bool> listed = listedParts(*s);
    for (size_t ci = 0; ci < s->components.size(); ++ci) {
        if (!listed[ci]) continue;
        const Component& c = s->components[ci];
        out += c.reference + "\t" + c.value + "\t" + classifyComponent(c) + "\t" + c.footprint + "\n";
    }
    writeOut(out);
    return 0;
}

int cmdComponent(const Args& args) {
    auto s = loadOrReport(args);
    if (!s) return 1;
    const std::string& ref = args[2];
    const int index = findComponentAnyCase(*s, ref);
    if (index < 0) {
        writeErr("No component '" + ref + "'\n");
        return 1;
    }
    writeOut(componentDetails(*s, index, "verbose"));
    return 0;
}

int cmdListNets(const Args& args) {
    auto s = loadOrReport(args);
    if (!s) return 1;
    std::string out;
    for (const Net& n : s->nets) {
        out += n.name + "\t" + (n.power ? "power" : "signal") + "\t" + std::to_string(n.pins.size()) +
               " pins\t" + std::to_string(n.wires.size()) + " wires\n";
    }
    writeOut(out);
    return 0;
}

int cmdNet(const Args& args) {
    auto s = loadOrReport(args);
    if (!s) return 1;
    std::vector<int> nets;
    std::string label, err;
    if (!resolveTarget(*s, args[2], nets, label, &err)) {
        writeErr("Error: " + err + "\n");
        return 1;
    }
    std::string out;
    for (int n : nets) out += netDetails(*s, n, "verbose") + "\n";
    writeOut(out);
    return 0;
}

int cmdTrace(const Args& args) {
    auto s = loadOrReport(args);
    if (!s) return 1;
    const AnalysisSettings defaults;  // the command never reads the settings file
    TraceResult r = tracePath(*s, args[2], args[3], defaults);
    writeOut(formatTrace(r, *s));
    return r.found ? 0 : 1;
}

int cmdErc(const Args& args) {
    auto s = loadOrReport(args);
    if (!s) return 1;
    const ErcSettings allRules;  // every rule, whatever the settings file says
    const std::vector<ErcIssue> issues = runErc(*s, allRules);
    std::string out;
    size_t errors = 0, warnings = 0;
    for (const ErcIssue& i : issues) {
        if (i.severity == "error") ++errors;
        if (i.severity == "warning") ++warnings;
        const std::string sheet = sheetNameAt(*s, i.sheet);
        out += "[" + i.severity + "] " + i.code + "  " + i.message + "  (sheet " + sheet + ")\n";
    }
    out += "\n" + std::to_string(errors) + " error(s), " + std::to_string(warnings) + " warning(s), " +
           std::to_string(issues.size()) + " total.\n";
    writeOut(out);
    return errors > 0 ? 1 : 0;
}

int cmdBom(const Args& args) {
    auto s = loadOrReport(args);
    if (!s) return 1;
    writeOut(bomCsv(*s));
    return 0;
}

int cmdNetlist(const Args& args) {
    auto s = loadOrReport(args);
    if (!s) return 1;
    writeOut(netlistText(*s));
    return 0;
}

// Invalid UTF-8 in the design's texts is written as U+FFFD, so the output is always valid JSON.
int cmdJson(const Args& args) {
    auto s = loadOrReport(args);
    if (!s) return 1;
    writeOut(jsonText(schematicJson(*s), 2) + "\n");
    return 0;
}

// Writes `text` to the UTF-8 path `path`, truncating it, without newline translation. False when
// the file cannot be opened (a missing folder, no permission, a name the system cannot take).
bool writeFileUtf8(const std::string& path, const std::string& text) {
    std::ofstream out;
#ifdef _WIN32
    std::wstring wide;  // the one strict conversion: a name with invalid UTF-8 is not opened
    if (!utf8ToWide(path, &wide) || wide.empty()) return false;
    out.open(std::filesystem::path(wide), std::ios::binary | std::ios::trunc);
#else
    out.open(path, std::ios::binary | std::ios::trunc);
#endif
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return true;
}

int cmdSvg(const Args& args) {
    auto s = loadOrReport(args);
    if (!s) return 1;
    // The user's display settings (theme, display switches); without a readable settings
    // file the defaults apply.
    Settings settings;
    settings.load(nullptr);
    const std::string svg = exportSvg(*s, 0, settings, nullptr, 2000);
    const std::string& out = args[2];
    if (!writeFileUtf8(out, svg)) {
        writeErr("Cannot write " + out + "\n");
        return 1;
    }
    writeOut("Wrote " + out + " (" + std::to_string(svg.size()) + " bytes)\n");
    return 0;
}

// What the listing and the confirmation show in place of a non-empty API key.
const char kKeyMask[] = "********";

std::string shownValue(const std::string& key, const std::string& value) {
    return normalizeSettingKey(key) == "ai.api_key" && !value.empty() ? kKeyMask : value;
}

// A missing or unreadable settings file silently leaves the defaults.
int cmdSettings(const Args&) {
    Settings settings;
    settings.load(nullptr);
    std::string out;
    for (const auto& [key, value] : settings.flat()) out += key + " = " + shownValue(key, value) + "\n";
    out += "\n(settings file: " + settingsPath() + ")\n";
    writeOut(out);
    return 0;
}

// Loads, sets one key and saves the whole record. A settings file that exists but cannot be
// read or parsed is the user's: it is left as it is and the command fails.
int cmdSet(const Args& args) {
    const std::string& key = args[1];
    const std::string& value = args[2];
    Settings settings;
    std::string err;
    if (!settings.load(&err)) {
        const std::string path = settingsPath();
        if (pathExists(path)) {
            const std::string invalid = "settings.json is not valid JSON: ";
            if (err.rfind(invalid, 0) == 0)
                writeErr("Error: " + path + " is not valid JSON, so it was left unchanged: " +
                         err.substr(invalid.size()) + "\n");
            else
                writeErr("Error: " + path + " cannot be read, so it was left unchanged\n");
            return 1;
        }
    }
    if (!settings.set(key, value, &err)) {
        writeErr("Error: " + err + "\n");
        return 1;
    }
    if (!settings.save(&err)) {
        writeErr("Error saving settings: " + err + "\n");
        return 1;
    }
    writeOut(key + " = " + shownValue(key, value) + "\n");
    return 0;
}

// The assistant's view requests, as "  [view: highlight_net net#3 net#7]".
void printViewCommand(const ViewCommand& v) {
    std::string line = "  [view: " + v.action;
    for (int n : v.nets) line += " net#" + std::to_string(n);
    writeOut(line + "]\n");
}

// The visible events of a chat run; an "error" event sets `failed`.
void printChatEvent(const ChatEvent& e, int& failed) {
    if (e.kind == "text") {
        writeOut(e.text + "\n");
    } else if (e.kind == "error") {
        writeErr("Error: " + e.text + "\n");
        failed = 1;
    } else if (e.kind == "tool_call") {
        writeOut("  [calling " + e.toolName + "(" + jsonText(e.args) + ")]\n");
    }
}

// One question to the configured assistant; the whole run, tool calls included, happens on
// this thread and shows itself through the two printers above.
int cmdAsk(const std::string& file, const std::string& question, const char* argv0) {
    std::string err;
    std::shared_ptr<Schematic> schematic = loadInput(file, &err);
    if (!schematic) {
        writeErr("Error: " + err + "\n");
        return 1;
    }
    Settings settings;
    settings.load(nullptr);
    if (settings.ai.base_url.empty()) {
        writeErr("No AI provider configured. Run: " + std::string(argv0) + " --set ai.provider ollama\n");
        return 1;
    }
    ToolContext tools;
    tools.schematic = schematic;
    tools.settings = &settings;
    tools.onView = printViewCommand;
    const ChatRequest request{&settings.ai, &tools};
    std::vector<ChatMessage> history;
    int failed = 0;
    AiChat::run(request, history, question, [&failed](const ChatEvent& e) { printChatEvent(e, failed); });
    return failed;
}

struct Command {
    const char* option;
    size_t minArgs;  ///< counting the option itself
    int (*run)(const Args&);
};

const Command kCommands[] = {
    {"--summary", 2, cmdSummary},
    {"--list-components", 2, cmdListComponents},
    {"--component", 3, cmdComponent},
    {"--list-nets", 2, cmdListNets},
    {"--net", 3, cmdNet},
    {"--trace", 4, cmdTrace},
    {"--erc", 2, cmdErc},
    {"--bom", 2, cmdBom},
    {"--netlist", 2, cmdNetlist},
    {"--json", 2, cmdJson},
    {"--svg", 3, cmdSvg},
    {"--settings", 1, cmdSettings},
    {"--set", 3, cmdSet},
};

// Runs one headless command to its end. Running out of memory at any stage (load, rule check,
// report, JSON dump, export) ends it with one line and exit 1, never with an uncaught exception;
// any other failure that escapes a command is reported the same way with its own text.
template <typename Command>
int guarded(Command command) {
    armMemoryReserve();
    try {
        return command();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {  // a text or table that cannot grow any further
    } catch (const std::exception& e) {
        std::fputs("Error: ", stderr);
        std::fputs(e.what(), stderr);
        std::fputs("\n", stderr);
        return 1;
    }
    std::fflush(stdout);
    std::fputs("Error: out of memory\n", stderr);  // no allocation on the way out
    return 1;
}

}  // namespace

void printUsage(const char* argv0) {
    const std::string p = std::string("  ") + (argv0 ? argv0 : "");
    std::string u;
    u += "========================================================\n";
    u += "  Velloquin Studio - Pellmar Edition v1.0.0\n";
    u += "  Interactive Schematic Viewer with AI-Assisted Analysis\n";
    u += "========================================================\n";
    u += "\n";
    u += "Usage:\n";
    u += p + " [file.kicad_sch]           Launch the GUI, optionally opening a file\n";
    u += p + " --gui [file]                Same as above, explicit\n";
    u += "\n";
    u += "Headless analysis (no GUI needed):\n";
    u += p + " --summary <file>            Print a schematic overview\n";
    u += p + " --list-components <file>    List every component\n";
    u += p + " --component <file> <ref>    Show one component's pins and net connections\n";
    u += p + " --list-nets <file>           List every net\n";
    u += p + " --net <file> <name>          Show one net's connections\n";
    u += p + " --trace <file> <from> <to>   Trace the path between two points\n";
    u += p + " --erc <file>                 Run electrical rule checks\n";
    u += p + " --bom <file>                 Print the bill of materials as CSV\n";
    u += p + " --netlist <file>              Print a plain-text netlist\n";
    u += p + " --json <file>                 Dump the full schematic as JSON\n";
    u += p + " --svg <file> <out.svg>        Render a sheet to SVG\n";
    u += p + " --ask <file> \"question\"       Ask the configured AI about the schematic\n";
    u += p + " --sample                      Use the built-in demo instead of a file\n";
    u += "\n";
    u += "Settings:\n";
    u += p + " --settings                    Print all current settings\n";
    u += p + " --set <key> <value>           Change one setting (e.g. ai.provider ollama)\n";
    writeOut(u);
}

std::shared_ptr<Schematic> loadInput(const std::string& arg, std::string* err) {
    if (arg == "--sample" || arg == "sample") return loadBuiltInSample();
    return loadSchematicFile(arg, err);
}

int runCommandLine(int argc, char** argv, int (*startGui)(int, char**)) {
    Args args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const char* argv0 = argc > 0 ? argv[0] : "";

    if (args.empty() || args[0] == "--gui") return startGui(argc, argv);
    if (args[0] == "--help" || args[0] == "-h") {
        printUsage(argv0);
        return 0;
    }
    if (args[0].empty() || args[0][0] != '-') return startGui(argc, argv);
    if (args[0] == "--ask" && args.size() >= 3)
        return guarded([&] { return cmdAsk(args[1], args[2], argv0); });
    for (const Command& c : kCommands)
        if (args[0] == c.option && args.size() >= c.minArgs) return guarded([&] { return c.run(args); });
    if (args[0] == "--sample") return startGui(argc, argv);
    printUsage(argv0);
    return 1;
}

}  // namespace vq
