// The designs of the shared real-world corpus, for the benchmarks that time real
// files. The corpus is found through VQ_CORPUS_DIR (default: the corpus folder
// beside the project, /work/shared/corpus) and its MANIFEST.tsv; when it is
// absent the list is empty and those benchmarks are simply not registered. The
// tests use the same list with the corpus folder they were built with.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vqbench {

struct CorpusDesign {
    std::string name;
    bool eagle = false;
    std::string path;        ///< the root file
    long long bytes = 0;     ///< all files of the design, as the manifest counts them
};

/// The designs of the corpus in `dir`; an empty `dir` means VQ_CORPUS_DIR or its default.
inline std::vector<CorpusDesign> corpusDesigns(std::string dir = std::string()) {
    if (dir.empty()) {
        const char* env = std::getenv("VQ_CORPUS_DIR");
        dir = env && *env ? env : "/work/shared/corpus";
    }
    std::ifstream manifest(dir + "/MANIFEST.tsv");
    std::vector<CorpusDesign> out;
    std::string line;
    std::getline(manifest, line);  // header: name, format, version, root_file, sheet_files, total_bytes, ...
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::stringstream row(line);
        for (std::string col; std::getline(row, col, '\t');) cols.push_back(col);
        if (cols.size() < 6) continue;
        CorpusDesign d;
        d.name = cols[0];
        d.eagle = cols[1].rfind("eagle", 0) == 0;
        d.path = dir + (d.eagle ? "/eagle/" : "/kicad/") + cols[0] + "/" + cols[3];
        d.bytes = std::atoll(cols[5].c_str());
        if (std::ifstream(d.path)) out.push_back(d);
    }
    return out;
}

}  // namespace vqbench
