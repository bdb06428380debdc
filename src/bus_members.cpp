#include "bus_members.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <utility>

namespace vq {

namespace {

constexpr int kMaxAliasDepth = 8;  // aliases naming aliases: deeper is a loop

bool isDigits(const std::string& s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// True when `text` is "~{…}" with one overbar over all of it.
bool overbarAround(const std::string& text) {
    if (text.size() < 3 || text[0] != '~' || text[1] != '{' || text.back() != '}') return false;
    int depth = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        else if (text[i] == '}' && --depth == 0) return i == text.size() - 1;
    }
    return false;
}

// PREFIX[M..N]: appends PREFIXM … PREFIXN to `out`, which stops growing at `limit`;
// ~{PREFIX[M..N]} likewise appends ~{PREFIXM} … ~{PREFIXN}, the overbar over each member.
// `falling`, when given, tells whether M is above N. False (and nothing added) when `text`
// is not a vector.
bool expandVector(const std::string& text, std::vector<std::string>& out, size_t limit,
                  bool* falling = nullptr) {
    if (overbarAround(text)) {
        const size_t first = out.size();
        if (!expandVector(text.substr(2, text.size() - 3), out, limit, falling)) return false;
        for (size_t i = first; i < out.size(); ++i) out[i] = "~{" + out[i] + "}";
        return true;
    }
    if (text.size() < 6 || text.back() != ']') return false;
    const size_t open = text.rfind('[');
    if (open == std::string::npos) return false;
    const std::string range = text.substr(open + 1, text.size() - open - 2);
    const size_t dots = range.find("..");
    if (dots == std::string::npos) return false;
    const std::string from = range.substr(0, dots), to = range.substr(dots + 2);
    if (!isDigits(from) || !isDigits(to)) return false;
    const long m = std::strtol(from.c_str(), nullptr, 10), n = std::strtol(to.c_str(), nullptr, 10);
    if (std::labs(m - n) + 1 > kMaxBusWidth) return false;
    const std::string prefix = text.substr(0, open);
    const long step = m <= n ? 1 : -1;
    if (falling) *falling = m > n;
    for (long i = m;; i += step) {
        if (out.size() >= limit) break;
        out.push_back(prefix + std::to_string(i));
        if (i == n) break;
    }
    return true;
}

bool isMarkup(char c) { return c == '~' || c == '^' || c == '_'; }

// The index of the '{' that opens a group spanning to the last character of `text`,
// or npos. Braces opened by text markup ("~{", "^{", "_{") are stepped over.
size_t groupOpen(const std::string& text) {
    if (text.size() < 2 || text.back() != '}') return std::string::npos;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '{') {
            ++i;
            continue;
        }
        // Find this brace's partner.
        int depth = 0;
        size_t close = i;
        for (; close < text.size(); ++close) {
            if (text[close] == '{') ++depth;
            else if (text[close] == '}' && --depth == 0) break;
        }
        if (close >= text.size()) return std::string::npos;  // unbalanced
        const bool markup = i > 0 && isMarkup(text[i - 1]);
        if (!markup) return close == text.size() - 1 ? i : std::string::npos;
        i = close + 1;
    }
    return std::string::npos;
}

// Splits a group's inside at spaces and commas that are not inside braces.
std::vector<std::string> splitGroup(const std::string& inside) {
    std::vector<std::string> parts;
    std::string cur;
    int depth = 0;
    for (char c : inside) {
        if (c == '{') ++depth;
        if (c == '}') --depth;
        if (depth == 0 && (c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r')) {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

// Steps (members looked at) one bus text may take: enough for every member it can hold at
// every alias depth, so only a file written to run away reaches it.
constexpr size_t kMaxExpansionSteps = kMaxBusMembers * (kMaxAliasDepth + 1);

// The expansion of one bus text.
struct Expansion {
    const BusAliasMap& aliases;
    std::vector<std::string>& out;
    size_t memberLimit;
    size_t stepLimit;
    std::vector<const std::string*> path = {};  // the aliases being expanded, outermost first
    size_t steps = 0;

    bool full() const { return out.size() >= memberLimit || steps >= stepLimit; }
};

// Appends the signals one group member (or alias member) stands for. An alias is expanded
// unless it is already being expanded further out (a loop) or lies kMaxAliasDepth aliases
// deep; then, like any other name, it stands for itself.
void expandMember(const std::string& member, Expansion& e) {
    if (e.full()) return;
    ++e.steps;
    if (expandVector(member, e.out, e.memberLimit)) return;
    auto alias = e.aliases.find(member);
    if (alias != e.aliases.end() && e.path.size() < static_cast<size_t>(kMaxAliasDepth) &&
        std::find(e.path.begin(), e.path.end(), &alias->first) == e.path.end()) {
        e.path.push_back(&alias->first);
        for (const std::string& m : alias->second) {
            if (e.full()) break;
            expandMember(m, e);
        }
        e.path.pop_back();
        return;
    }
    e.out.push_back(member);
}

}  // namespace

BusMembers busMembers(const std::string& text, const BusAliasMap& aliases, BusBudget* budget) {
    BusMembers result;
    std::vector<std::string> keys;
    std::string outer;
    // Limits one past what the budget has left, so that running out shows as taking more.
    const size_t memberLimit = budget ? std::min(kMaxBusMembers, budget->members + 1) : kMaxBusMembers;
    const size_t stepLimit = budget ? std::min(kMaxExpansionSteps, budget->steps + 1) : kMaxExpansionSteps;
    Expansion expansion{aliases, keys, memberLimit, stepLimit};
    bool vector = false;
    bool falling = false;
    if (expandVector(text, keys, memberLimit, &falling)) {
        vector = true;
    } else if (const size_t open = groupOpen(text); open != std::string::npos) {
        outer = text.substr(0, open);
        for (const std::string& m : splitGroup(text.substr(open + 1, text.size() - open - 2)))
            expandMember(m, expansion);
    } else if (aliases.count(text)) {
        expandMember(text, expansion);
    } else {
        return result;
    }
    if (budget) {
        const bool over = keys.size() > budget->members || expansion.steps > budget->steps;
        budget->members -= std::min(keys.size(), budget->members);
        budget->steps -= std::min(expansion.steps, budget->steps);
        if (over) {
            result.isBus = true;
            result.overBudget = true;
            return result;
        }
    }
    if (vector) {
        result.isBus = true;
        result.falling = falling;
        result.names = keys;
        result.keys = std::move(keys);
        return result;
    }
    if (keys.empty()) return result;
    result.isBus = true;
    result.byName = true;
    result.names.reserve(keys.size());
    for (const std::string& k : keys) result.names.push_back(outer.empty() ? k : outer + "." + k);
    result.keys = std::move(keys);
    return result;
}

std::vector<std::pair<std::string, std::string>> pairBusMembers(const BusMembers& a,
                                                                const BusMembers& b) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (a.byName && b.byName) {
        std::unordered_map<std::string, size_t> byKey;
        for (size_t j = 0; j < b.keys.size(); ++j) byKey.emplace(b.keys[j], j);
        for (size_t i = 0; i < a.keys.size(); ++i) {
            auto it = byKey.find(a.keys[i]);
            if (it != byKey.end()) pairs.emplace_back(a.names[i], b.names[it->second]);
        }
        return pairs;
    }
    if (!a.byName && !b.byName) {
        // Two vectors: member k from the low end of one range meets member k of the other.
        const size_t na = a.names.size(), nb = b.names.size();
        for (size_t i = 0; i < na; ++i) {
            const size_t index = a.falling ? na - 1 - i : i;
            if (index < nb) pairs.emplace_back(a.names[i], b.names[b.falling ? nb - 1 - index : index]);
        }
        return pairs;
    }
    const size_t n = std::min(a.names.size(), b.names.size());
    for (size_t i = 0; i < n; ++i) pairs.emplace_back(a.names[i], b.names[i]);
    return pairs;
}

}  // namespace vq
