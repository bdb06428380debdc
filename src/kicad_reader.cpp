#include "kicad_reader.h"

#include "bounds.h"
#include "connectivity.h"
#include "kicad_placed.h"
#include "kicad_sheet_items.h"
#include "kicad_symbols.h"
#include "loader.h"
#include "platform_files.h"
#include "sexpr.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vq {

namespace {

const std::string kEmpty;

// A sheet file being read: the root, and each sub-sheet on the way down to the current one.
struct OpenSheetFile {
    FileIdentity identity;
    std::string file;  ///< as the design names it (the root: its file name)
};

// Where a sheet file is. `opened` is the path read, in which every backslash of the sheet file
// properties on the way down is a "/": KiCad keeps sheet file names in Unix notation and reads
// a backslash that a Windows save wrote as "/" on every system. `shown` is the same path with
// those properties as the design writes them, for messages, so that both builds say the same.
struct SheetPath {
    std::string opened;
    std::string shown;
};

// A sheet file property as a path to open: each backslash is a folder separator.
std::string unixSheetFile(std::string file) {
    std::replace(file.begin(), file.end(), '\\', '/');
    return file;
}

// State of one load that the recursion needs beyond the shared context.
struct SheetLoadState {
    bool sheetLimitWarned = false;
    /// The files of the current branch, root first. A sheet whose file is among them would
    /// contain itself, so it is not loaded again; a file used side by side is not among them.
    std::vector<OpenSheetFile> branch;
    std::set<std::string> loopWarnings;  ///< each loop is reported once
    KicadTextSettings textSettings;      ///< the project's, for placing label texts
};

// The part of the path after its last slash or backslash (the whole path without either).
std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string childText(const SExpr& node, const char* name) { return node.childText(name, 1, kEmpty); }

// Reads a parsed sheet file into sheet `sheet`; the tree's head has been checked.
void readSheetTree(KicadLoadContext& ctx, SheetLoadState& state, const SExpr& top,
                   const SheetPath& path, int sheet);

// Parses a sheet file's text into `top`. Text that is not S-expressions or not a kicad_sch list
// adds a warning naming `path` and gives false.
bool parseSheetText(KicadLoadContext& ctx, std::string text, const std::string& path,
                    SExprTree& top) {
    try {
        top = parseSExpr(std::move(text));
    } catch (const std::runtime_error& e) {
        ctx.schematic->warnings.push_back("Sheet '" + path + "': " + e.what());
        return false;
    }
    if (top.head() != "kicad_sch") {
        ctx.schematic->warnings.push_back("Sheet '" + path + "' is not a kicad_sch file");
        return false;
    }
    return true;
}

void readTitleBlock(Schematic& sch, const SExpr& block) {
    sch.title = childText(block, "title");
    sch.date = childText(block, "date");
    sch.rev = childText(block, "rev");
    sch.company = childText(block, "company");
    for (const SExpr* c : block.findChildren("comment")) {
        if (!sch.comment.empty()) sch.comment += " | ";
        sch.comment += c->textAt(2, kEmpty);
    }
}

// A value or footprint of a legacy instance path: "~" is how KiCad wrote none.
std::string instanceText(const SExpr& path, const char* name) {
    std::string text = childText(path, name);
    if (text == "~") text.clear();
    return text;
}

// The legacy instance table of root files that write `symbol_instances`. Each entry is kept under
// the full instance path as written and under the bare symbol uuid (its last component); a later
// entry of the same key overwrites an earlier one.
void readSymbolInstances(KicadLoadContext& ctx, const SExpr& instances) {
    for (const SExpr* p : instances.findChildren("path")) {
        const std::string full = p->textAt(1, kEmpty);
        LegacyInstance entry;
        entry.reference = childText(*p, "reference");
        if (const SExpr* unit = p->findChild("unit")) {
            const double u = unit->numberAt(1, 1);
            entry.unit = u >= 1 && u < 1e6 ? static_cast<int>(u) : 1;
        }
        entry.value = instanceText(*p, "value");
        entry.footprint = instanceText(*p, "footprint");
        const size_t slash = full.rfind('/');
        const std::string key = slash == std::string::npos ? full : full.substr(slash + 1);
        if (key != full) ctx.symbolInstances[full] = entry;
        ctx.symbolInstances[key] = std::move(entry);
    }
}

void readWire(Schematic& sch, const SExpr& item, int sheet, bool bus) {
    std::vector<Point> pts;
    if (const SExpr* list = item.findChild("pts"))
        for (const SExpr* xy : list->findChildren("xy"))
            pts.push_back(Point{xy->numberAt(1, 0), xy->numberAt(2, 0)});
    double width = 0;
    if (const SExpr* stroke = item.findChild("stroke"))
        if (const SExpr* w = stroke->findChild("width")) width = w->numberAt(1, 0);
    for (size_t i = 1; i < pts.size(); ++i) {
        Wire w;
        w.x1 = pts[i - 1].x;
        w.y1 = pts[i - 1].y;
        w.x2 = pts[i].x;
        w.y2 = pts[i].y;
        w.sheet = sheet;
        w.bus = bus;
        w.width = width;
        sch.wires.push_back(w);
    }
}

// An item that is only a point of a sheet (a junction, a no-connect marker, a directive label).
template <typename T>
T pointItem(const SExpr& item, int sheet) {
    const Point at = childPoint(&item, "at");
    T t;
    t.x = at.x;
    t.y = at.y;
    t.sheet = sheet;
    return t;
}

// (bus_alias "NAME" (members "A" "B[0..3]" …)): the first definition of a name in the
// design wins; sheet files reused by several sheet symbols repeat theirs harmlessly.
void readBusAlias(Schematic& sch, const SExpr& item) {
    const std::string name = unescapeKicadText(item.textAt(1, kEmpty));
    if (name.empty() || sch.busAliases.count(name)) return;
    std::vector<std::string> members;
    if (const SExpr* list = item.findChild("members"))
        for (size_t i = 1; i < list->children.size(); ++i)
            if (!list->children[i].isList) members.push_back(unescapeKicadText(list->textAt(i, kEmpty)));
    sch.busAliases.emplace(name, std::move(members));
}

// Loads the sub-sheet file named by a sheet symbol into a new sheet, or records why not.
void loadSubSheet(KicadLoadContext& ctx, SheetLoadState& state, const SheetPath& parentPath,
                  int parentSheet, int symbolIndex, const std::string& symbolUuid) {
    Schematic& sch = *ctx.schematic;
    const SheetSymbol& symbol = sch.sheetSymbols[symbolIndex];
    const std::string file = symbol.file;
    if (static_cast<int>(sch.sheets.size()) >= kKicadMaxSheets) {
        if (!state.sheetLimitWarned) {
            sch.warnings.push_back("Design holds " + std::to_string(kKicadMaxSheets) +
                                   " sheets; further sub-sheets are not loaded");
            state.sheetLimitWarned = true;
        }
        return;
    }
    const std::string unixFile = unixSheetFile(file);
    const SheetPath first{directoryOf(parentPath.opened) + unixFile, directoryOf(parentPath.shown) + file};
    std::string text;
    FileIdentity identity;
    InputRead read = readInputFile(first.opened, &text, &identity);
    InputRead refusal = read == InputRead::CannotOpen ? InputRead::Ok : read;  // why a file found was not read
    if (read != InputRead::Ok) {
        // Next to the root, also when the root was named without a folder.
        const std::string second = ctx.rootDir + unixFile;
        if (second != first.opened) {
            read = readInputFile(second, &text, &identity);
            if (refusal == InputRead::Ok && read != InputRead::CannotOpen) refusal = read;
        }
    }
    if (read != InputRead::Ok) {
        if (refusal == InputRead::NotRegular)
            sch.warnings.push_back("Sheet file '" + file + "' is not a regular file (a folder, device or pipe); not loaded");
        else if (refusal == InputRead::TooLarge)
            sch.warnings.push_back("Sheet file '" + file + "' is larger than 512 MB; not loaded");
        else
            sch.warnings.push_back("Sheet file '" + file + "' not found next to the root schematic");
        return;
    }
    for (size_t i = 0; i < state.branch.size(); ++i) {
        if (!state.branch[i].identity.sameFile(identity)) continue;
        std::string loop;
        for (size_t j = i; j < state.branch.size(); ++j) loop += state.branch[j].file + " -> ";
        const std::string warning =
            "Sheet file '" + file + "' contains itself (" + loop + file + "); not loaded again";
        if (state.loopWarnings.insert(warning).second) sch.warnings.push_back(warning);
        return;
    }
    Sheet sub;
    sub.name = symbol.name.empty() ? file : symbol.name;
    sub.file = file;
    sub.parent = parentSheet;
    const int k = static_cast<int>(sch.sheets.size());
    sch.sheets.push_back(std::move(sub));
    sch.sheetSymbols[symbolIndex].childSheet = k;

    // The tree takes the text over.
    SExprTree top;
    if (!parseSheetText(ctx, std::move(text), first.shown, top)) return;
    const size_t pathLength = ctx.instancePath.size();
    ctx.instancePath += "/" + symbolUuid;
    state.branch.push_back(OpenSheetFile{identity, file});
    ++ctx.depth;
    try {
        readSheetTree(ctx, state, top, first, k);
    } catch (...) {
        --ctx.depth;
        state.branch.pop_back();
        ctx.instancePath.resize(pathLength);
        throw;
    }
    --ctx.depth;
    state.branch.pop_back();
    ctx.instancePath.resize(pathLength);
}

void readSheetSymbol(KicadLoadContext& ctx, SheetLoadState& state, const SExpr& item,
                     const SheetPath& path, int sheet) {
    Schematic& sch = *ctx.schematic;
    SheetSymbol symbol;
    const Point at = childPoint(&item, "at");
    const Point size = childPoint(&item, "size");
    symbol.x = at.x;
    symbol.y = at.y;
    symbol.width = size.x;
    symbol.height = size.y;
    symbol.sheet = sheet;

    // KiCad 6 files saved in other languages name these properties in that language; the
    // property ids 0 and 1 then say which is the name and which the file.
    const SExpr* nameProperty = nullptr;
    const SExpr* fileProperty = nullptr;
    const SExpr* byId[2] = {nullptr, nullptr};  // the first (id 0) and (id 1)
    for (const SExpr* p : item.findChildren("property")) {
        const std::string name = p->textAt(1, kEmpty);
        if (name == "Sheetname" || name == "Sheet name") nameProperty = p;
        else if (name == "Sheetfile" || name == "Sheet file") fileProperty = p;
        const std::string id = p->childText("id", 1, kEmpty);
        if ((id == "0" || id == "1") && !byId[id[0] - '0']) byId[id[0] - '0'] = p;
    }
    if (!nameProperty) nameProperty = byId[0];
    if (!fileProperty) fileProperty = byId[1];
    if (nameProperty) {
        symbol.name = nameProperty->textAt(2, kEmpty);
        symbol.nameField = readKicadSheetField(*nameProperty);
    }
    if (fileProperty) {
        symbol.file = fileProperty->textAt(2, kEmpty);
        symbol.fileField = readKicadSheetField(*fileProperty);
    }

    const int index = static_cast<int>(sch.sheetSymbols.size());
    for (const SExpr* pin : item.findChildren("pin")) {
        symbol.pins.push_back(static_cast<int>(sch.labels.size()));
        sch.labels.push_back(readKicadSheetPin(*pin, sheet, index, state.textSettings));
    }
    const bool load = !symbol.file.empty() && ctx.depth < kKicadMaxSheetDepth;
    sch.sheetSymbols.push_back(std::move(symbol));
    if (load) loadSubSheet(ctx, state, path, sheet, index, childText(item, "uuid"));
}

void readSheetTree(KicadLoadContext& ctx, SheetLoadState& state, const SExpr& top,
                   const SheetPath& path, int sheet) {
    Schematic& sch = *ctx.schematic;
    const std::string uuid = childText(top, "uuid");
    if (sheet == 0) {
        ctx.rootUuid = uuid;
        ctx.instancePath = "/" + uuid;
        if (const SExpr* version = top.findChild("version")) {
            const double v = version->numberAt(1, 0);
            ctx.rootVersion = v >= 1 && v < 1e9 ? static_cast<int>(v) : 0;
        }
        if (const SExpr* block = top.findChild("title_block")) readTitleBlock(sch, *block);
        if (const SExpr* instances = top.findChild("symbol_instances"))
            readSymbolInstances(ctx, *instances);
    }
    sch.sheets[sheet].uuid = uuid;
    sch.sheets[sheet].paper = childText(top, "paper");

    if (const SExpr* lib = top.findChild("lib_symbols")) parseLibSymbols(*lib, sch);

    const SExprChildren& items = top.children;
    for (size_t i = 1; i < items.size(); ++i) {
        const SExpr& item = items[i];
        const std::string_view head = item.head();
        if (head.empty()) continue;
        switch (head[0]) {
        case 'w':
            if (head == "wire") readWire(sch, item, sheet, false);
            break;
        case 'b':
            if (head == "bus") readWire(sch, item, sheet, true);
            else if (head == "bus_alias") readBusAlias(sch, item);
            else if (head == "bus_entry") {
                BusEntry e;
                const Point at = childPoint(&item, "at");
                const Point size = childPoint(&item, "size");
                e.x = at.x;
                e.y = at.y;
                e.dx = size.x;
                e.dy = size.y;
                e.sheet = sheet;
                sch.busEntries.push_back(e);
            }
            break;
        case 'j':
            if (head == "junction") sch.junctions.push_back(pointItem<Junction>(item, sheet));
            break;
        case 'n':
            if (head == "no_connect")
                sch.noConnects.push_back(pointItem<NoConnect>(item, sheet));
            else if (head == "netclass_flag")
                sch.directiveLabels.push_back(pointItem<DirectiveLabel>(item, sheet));
            break;
        case 'l':
            if (head == "label") readKicadLabel(sch, item, sheet, LabelKind::Local, state.textSettings);
            break;
        case 'g':
            if (head == "global_label")
                readKicadLabel(sch, item, sheet, LabelKind::Global, state.textSettings);
            break;
        case 'h':
            if (head == "hierarchical_label")
                readKicadLabel(sch, item, sheet, LabelKind::Hierarchical, state.textSettings);
            break;
        case 't':
            if (head == "text") readKicadText(sch, item, sheet, false);
            else if (head == "text_box") readKicadText(sch, item, sheet, true);
            break;
        case 's':
            if (head == "symbol") parseSymbolInstance(ctx, item, sheet);
            else if (head == "sheet") readSheetSymbol(ctx, state, item, path, sheet);
            break;
        default:
            break;
        }
    }

    // Free drawings are read exactly like symbol body items, then carry the sheet index.
    LibSymbol drawings;
    for (size_t i = 1; i < items.size(); ++i) {
        const std::string_view head = items[i].head();
        if (head == "polyline" || head == "rectangle" || head == "circle" || head == "arc" ||
            head == "bezier")
            parseSymbolBodyItem(items[i], 0, 0, drawings);
    }
    for (Graphic& g : drawings.graphics) {
        g.unit = sheet;
        sch.drawings.push_back(std::move(g));
    }
}

}  // namespace

std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string readFile(const std::string& path, bool& ok) {
    std::string text;
    ok = readInputFile(path, &text, nullptr) == InputRead::Ok;
    return text;
}

namespace {

// The project file beside the root ("x.kicad_pro" for "x.kicad_sch"); null when there is none
// or it is not a JSON object. The project file is optional: a missing or unreadable one adds
// nothing.
nlohmann::json readProjectFile(const std::string& rootPath) {
    const std::string ext = ".kicad_sch";
    if (rootPath.size() <= ext.size() || rootPath.compare(rootPath.size() - ext.size(), ext.size(), ext) != 0)
        return nullptr;
    bool ok = false;
    const std::string text = readFile(rootPath.substr(0, rootPath.size() - ext.size()) + ".kicad_pro", ok);
    if (!ok) return nullptr;
    nlohmann::json project = nlohmann::json::parse(text, nullptr, false);
    return project.is_object() ? project : nullptr;
}

// The project's object `name` in its "schematic" section; null when there is none.
const nlohmann::json* projectSchematicPart(const nlohmann::json& project, const char* name) {
    if (!project.is_object()) return nullptr;
    auto schematic = project.find("schematic");
    if (schematic == project.end() || !schematic->is_object()) return nullptr;
    auto part = schematic->find(name);
    return part != schematic->end() && part->is_object() ? &*part : nullptr;
}

// The bus aliases of the project file ({"schematic": {"bus_aliases": {"NAME": ["A", "B"]}}}),
// for names no sheet defines.
void addProjectBusAliases(Schematic& sch, const nlohmann::json& project) {
    const nlohmann::json* aliases = projectSchematicPart(project, "bus_aliases");
    if (!aliases) return;
    for (auto it = aliases->begin(); it != aliases->end(); ++it) {
        if (it.key().empty() || sch.busAliases.count(it.key()) || !it.value().is_array()) continue;
        std::vector<std::string> members;
        for (const nlohmann::json& m : it.value())
            if (m.is_string()) members.push_back(m.get<std::string>());
        sch.busAliases.emplace(it.key(), std::move(members));
    }
}

// The project's ratios that place label texts ({"schematic": {"drawing": {"text_offset_ratio":
// 0.08, "label_size_ratio": 0.25}}}); a missing or unusable value keeps its default.
KicadTextSettings projectTextSettings(const nlohmann::json& project) {
    KicadTextSettings settings;
    const nlohmann::json* drawing = projectSchematicPart(project, "drawing");
    if (!drawing) return settings;
    const auto ratio = [drawing](const char* key, double& target) {
        auto it = drawing->find(key);
        if (it != drawing->end() && it->is_number() && it->get<double>() >= 0 && it->get<double>() <= 10)
            target = it->get<double>();
    };
    ratio("text_offset_ratio", settings.textOffsetRatio);
    ratio("label_size_ratio", settings.labelSizeRatio);
    return settings;
}

// The whole load. `fromFile`: the text is the content of the file at `path`, so the project
// file beside it is read and its identity ends a sub-sheet loop that comes back to it; otherwise
// `path` only names the design and its root sheet's file.
std::shared_ptr<Schematic> loadKicad(const std::string& text, const std::string& path, bool fromFile,
                                     std::string* err) {
    auto fail = [err](const std::string& message) {
        if (err) *err = message;
        return std::shared_ptr<Schematic>();
    };
    try {
        auto sch = std::make_shared<Schematic>();
        sch->format = "kicad";
        sch->path = path;
        Sheet root;
        root.name = "Root";
        root.file = fileNameOf(path);
        sch->sheets.push_back(std::move(root));

        KicadLoadContext ctx;
        ctx.schematic = sch.get();
        ctx.rootDir = directoryOf(path);

        SExprTree top;
        try {
            top = parseSExprBorrowed(text);  // text outlives the tree
        } catch (const std::runtime_error& e) {
            return fail(std::string("Parse error: ") + e.what());
        }
        if (top.head() != "kicad_sch") return fail("Not a KiCad schematic (expected (kicad_sch ...))");

        const nlohmann::json project = fromFile ? readProjectFile(path) : nlohmann::json();
        SheetLoadState state;
        state.branch.push_back(
            OpenSheetFile{fromFile ? fileIdentityOf(path) : FileIdentity(), sch->sheets[0].file});
        state.textSettings = projectTextSettings(project);
        readSheetTree(ctx, state, top, SheetPath{path, path}, 0);
        addProjectBusAliases(*sch, project);
        top = SExprTree();  // the tree is no longer needed; give its memory back before the nets

        if (sch->title.empty()) sch->title = sch->sheets[0].file;
        computeComponentBounds(*sch);
        buildConnectivity(*sch);
        for (size_t i = 0; i < sch->sheets.size(); ++i)
            sch->sheets[i].bounds = sch->sheetBounds(static_cast<int>(i));
        return sch;
    } catch (const std::bad_alloc&) {
        return fail(kOutOfMemory);
    } catch (const std::exception& e) {
        return fail(std::string("Parse error: ") + e.what());
    } catch (...) {
        return fail("Parse error: unknown failure");
    }
}

}  // namespace

void parseKicadSheet(KicadLoadContext& context, const std::string& text, const std::string& path,
                     int sheet) {
    SheetLoadState state;
    SExprTree top;
    if (parseSheetText(context, text, path, top))
        readSheetTree(context, state, top, SheetPath{path, path}, sheet);
}

std::shared_ptr<Schematic> loadKicadFromText(const std::string& text, const std::string& path,
                                             std::string* err) {
    return loadKicad(text, path, !path.empty(), err);
}

std::shared_ptr<Schematic> loadKicadTextWithoutFile(const std::string& text, const std::string& name,
                                                    std::string* err) {
    return loadKicad(text, name, false, err);
}

}  // namespace vq
