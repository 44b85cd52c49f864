// gendata DIR: writes the demo's eleven data files into DIR, deterministically;
// gendata --list: prints their names, one a line, which is where the build learns them.
#include "tools/gendata/gendata.h"

#include "base/cmdline.h"
#include "base/stdfd.h"
#include "core/loader.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Opens the file in binary mode and writes every byte; a failure to open or to write is reported
// on stderr and returns false.
bool write_file(const std::filesystem::path& path, const bytes& data)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first in the test so the file is always closed, even after a short write, and
    // its result counts too, since buffered data may only fail to reach the disk at close.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok)
        std::fprintf(stderr, "%s: cannot write %s\n", cmdline_program(), path.c_str());
    return ok;
}

// The bytes of one data file of the loader's list.
bytes generate(const data_file& d)
{
    std::string name = d.name;
    // A positive frame count marks an animation, named by the part before the first dot, so a name
    // like x.y asks for animation x.
    if (d.frames > 0)
        return gen_video(name.substr(0, name.find('.')), d.frames);
    if (name == "tehas2.mod")
        return gen_module();
    if (name == "ratas.raw")
        return gen_ratas();
    if (name == "kooste.raw")
        return gen_kooste();
    if (name == "quendal.raw")
        return gen_quendal();
    // An unknown name gives empty bytes, which main reports as a failure.
    return {};
}

const program_text text = {
    "usage: NAME DIR\n"
    "       NAME --list\n",
    "Writes the demo's eleven data files into DIR (made if missing), the same bytes on every\n"
    "run: the music, the animations and the pictures, composed and drawn from this program's\n"
    "source.\n"
    "\n"
    "  --list      print the eleven file names, one a line, and write nothing\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"
    "\n"
    "Exit status: 0 when all eleven are written; 1 when one cannot be made or written; 2 for\n"
    "a wrong command line.\n",
    nullptr,
};

}  // namespace

int main(int argc, char** argv)
{
    stdfd_keep_taken();
    cmdline_set_program(argv[0]);
    static const char* const flags[] = {"--list", nullptr};
    const std::vector<std::string> args = cmdline_simple(argc, argv, text, flags);
    bool list = false;
    // argv is scanned again for --list, stopping at "--", so any "--list" after "--" is not taken
    // as the flag.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++)
        list = list || std::strcmp(argv[i], "--list") == 0;
    if (list) {
        if (!args.empty())
            cmdline_wrong(text, argv[0], "--list names no folder");
        for (const data_file& d : data_files)
            std::printf("%s\n", d.name);
        // A failed flush or a stream error on stdout, such as a closed pipe, gives exit status 1
        // even though the names were printed.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (args.size() != 1)
        cmdline_wrong(text, argv[0], args.empty() ? "no folder named" : "more than one folder named");
    std::filesystem::path dir = args[0];
    std::error_code ec;
    // Existing folders are not an error here; only a real failure sets ec.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", cmdline_program(), dir.c_str(), ec.message().c_str());
        return 1;
    }
    bool ok = true;
    for (const data_file& d : data_files) {
        bytes data = generate(d);
        // Each result must fall within the loader's bounds d.size to d.max_size; an empty result
        // always fails.
        if (data.empty() || data.size() < d.size || data.size() > d.max_size) {
            std::fprintf(stderr, "%s: no generator gives %s its %zu to %zu bytes\n", cmdline_program(), d.name, d.size,
                         d.max_size);
            ok = false;
            continue;
        }
        // write_file is called before && ok, so every file is still attempted after an earlier one
        // failed.
        ok = write_file(dir / d.name, data) && ok;
    }
    return ok ? 0 : 1;
}
