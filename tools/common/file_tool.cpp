/*
 * Reads the whole input into memory, hands it to the tool's own conversion and writes the output
 * after that succeeds, so a failed conversion leaves the output path untouched. For program
 * sources, problems arrive either as a thrown SourceError, which ends the assembly at once, or as
 * diagnostics collected in the result; assemble_source_file prints both in one format through
 * print_message.
 */
#include "tools/common/file_tool.h"

#include "tools/common/assembler.h"
#include "tools/common/source_text.h"

#include <cstdio>
#include <cstring>

namespace kuvix::tools {

namespace {

void print_message(const std::string& path, int line, int column, bool error, const std::string& text) {
    std::fprintf(stderr, "%s:%d:%d: %s: %s\n", path.c_str(), line, column, error ? "error" : "warning",
                 text.c_str());
}

} // namespace

int run_file_tool(int argc, char** argv, const char* name, const char* usage, FileConversion convert,
                  std::span<const ToolFlag> flags) {
    std::string in, out;
    bool bad = false;
    for (int i = 1; i < argc && !bad; ++i) {
        // An -o with nothing after it fails this test and falls to the next one, where it counts
        // as an unknown flag unless flags lists it.
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            // Assumed unknown until a match in flags clears it. A lone - does not come here: it is
            // taken as the input path.
            bad = true;
            for (const ToolFlag& f : flags)
                if (std::strcmp(argv[i], f.name) == 0) *f.given = true, bad = false;
        } else {
            in = argv[i];
        }
    }
    if (bad || in.empty() || out.empty()) {
        std::fprintf(stderr, "usage: %s %s\n", name, usage);
        return 2;
    }
    std::vector<uint8_t> input, output;
    if (!read_file(in, input)) {
        std::fprintf(stderr, "%s: cannot read the file\n", in.c_str());
        return 1;
    }
    std::string message;
    if (!convert(input, in, output, message)) {
        if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    if (!write_file_atomic(out, output.data(), output.size(), message)) {
        std::fprintf(stderr, "%s: %s\n", name, message.c_str());
        return 1;
    }
    return 0;
}

bool assemble_source_file(const std::vector<uint8_t>& source, const std::string& path,
                          const AssembleOptions& options, std::vector<uint8_t>& image) {
    image.clear();
    std::string dir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    std::string text(source.begin(), source.end());
    CheckedAssembly a;
    try {
        if (options.checks)
            a = assemble_checked(text, dir);
        else
            a.model = assemble(text, dir);
    } catch (const SourceError& e) {
        print_message(path, e.line, e.column, true, e.what());
        return false;
    }
    bool failed = false;
    for (const Diagnostic& d : a.diagnostics) {
        // A promoted warning is printed as an error too. The loop runs on after a failure so that
        // every diagnostic is shown.
        bool error = d.error || options.warnings_are_errors;
        print_message(path, d.line, d.column, error, d.message);
        failed = failed || error;
    }
    if (!failed) image = write_image(a.model);
    return !failed;
}

} // namespace kuvix::tools
