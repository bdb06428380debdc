// The S-expression reader on any bytes: a tree or one of its four messages, never anything else.
// Every query of the nodes is then asked of every node, which must not read out of the tree.
#include "sexpr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

/// True for the four messages the reader may throw.
bool knownMessage(const char* what) {
    for (const char* m : {"unexpected end of file", "nesting too deep", "unbalanced parenthesis",
                          "expected a list at top level"})
        if (std::strcmp(what, m) == 0) return true;
    return false;
}

/// Visits every node without recursion and asks it each question the readers ask.
std::size_t walk(const vq::SExpr& root) {
    std::size_t sum = 0;
    std::vector<const vq::SExpr*> todo{&root};
    while (!todo.empty()) {
        const vq::SExpr* node = todo.back();
        todo.pop_back();
        sum += node->text.size() + node->head().size() + node->atomAt(1).size();
        sum += node->textAt(1, "").size() + node->childText("at", 0, "").size();
        sum += node->numberAt(1, 0.0) > 0 ? 1 : 0;
        sum += node->findChildren("property").size();
        if (node->findChild("symbol")) ++sum;
        for (const vq::SExpr& child : node->children) todo.push_back(&child);
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const vq::SExprTree tree = vq::parseSExpr(text);
        if (!tree.isList) std::abort();  // the reader promises a list at the top
        walk(tree);
    } catch (const std::runtime_error& e) {
        if (!knownMessage(e.what())) std::abort();
    }
    // The cursor reader on the same bytes, node after node, as the sheet reader uses it.
    vq::SExprCursor cursor{text, 0};
    for (int nodes = 0; nodes < 64 && cursor.pos < text.size(); ++nodes) {
        const std::size_t before = cursor.pos;
        try {
            const vq::SExprTree node = vq::parseSExprNode(cursor, nodes % 3);
            walk(node);
            if (cursor.pos <= before) break;
        } catch (const std::runtime_error& e) {
            if (!knownMessage(e.what()) || cursor.pos != before) std::abort();
            break;
        }
    }
    return 0;
}
