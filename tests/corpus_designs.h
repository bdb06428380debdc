// The designs of the shared real-world corpus beside the project, read from its
// manifest. An empty list means the corpus is absent: tests then skip themselves.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vqtest {

struct CorpusDesign {
    std::string name;
    std::string format;  ///< "kicad" or "eagle"
    std::string path;    ///< the root file
};

inline std::string corpusDir() { return VQ_CORPUS_DIR; }

inline std::vector<CorpusDesign> corpusDesigns() {
    const std::string dir = corpusDir();
    std::ifstream manifest(dir + "/MANIFEST.tsv", std::ios::binary);
    std::vector<CorpusDesign> out;
    std::string line;
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t')) cols.push_back(col);
        if (cols.size() < 4 || cols[0] == "name") continue;
        const bool eagle = cols[1].rfind("eagle", 0) == 0;
        out.push_back({cols[0], eagle ? "eagle" : "kicad",
                       dir + (eagle ? "/eagle/" : "/kicad/") + cols[0] + "/" + cols[3]});
    }
    return out;
}

}  // namespace vqtest
