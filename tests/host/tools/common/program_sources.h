// The example programs and program tests as source files, for the tool tests.
#pragma once
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kuvix::tools {

inline std::string read_text(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Every .kvs below dir.
inline void collect_sources(const std::string& dir, std::vector<std::string>& out) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* ent = readdir(d)) {
        std::string name = ent->d_name;
        if (name[0] == '.') continue;
        std::string path = dir + "/" + name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".kvs")
            out.push_back(path);
        else if (ent->d_type == DT_DIR)
            collect_sources(path, out);
    }
    closedir(d);
}

// The examples and the program tests.
inline std::vector<std::string> program_sources() {
    std::vector<std::string> sources;
    collect_sources(KUVIX_EXAMPLES_DIR, sources);
    collect_sources(KUVIX_PROGRAMS_DIR, sources);
    return sources;
}

} // namespace kuvix::tools
