// The search for the data folder: QUENDAL_DATA alone when it is set, otherwise data/ below
// the working directory, data/ beside the program, then the installed data folder found
// from the program's own folder, so that a moved or unpacked tree works. Owns the places
// of the last search. Main thread, before anything else starts.
#include "core/datadir.h"

#include "base/loadfile.h"
#include "core/datafiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

std::vector<data_place> data_tried;

namespace {

namespace fs = std::filesystem;

constexpr const char* VARIABLE = "QUENDAL_DATA";

std::string as_folder(std::string dir)
{
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

// The folder as an absolute path with links resolved where it exists, to see that two
// places are one.
std::string identity(const std::string& dir)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    return ec ? dir : p.lexically_normal().string();
}

void add(std::vector<data_place>& places, std::string dir, const char* how)
{
    dir = as_folder(dir);
    for (const data_place& p : places)
        if (identity(p.dir) == identity(dir))
            return;
    places.push_back({dir, how, "", 0});
}

}  // namespace

std::vector<data_place> data_places(const char* variable, const std::string& program_dir)
{
    std::vector<data_place> places;
    if (variable && *variable) {
        places.push_back({as_folder(variable), VARIABLE, "", 0});
        return places;
    }
    add(places, DATA_DIR, "below the working directory");
    if (!program_dir.empty()) {
        add(places, (fs::path(program_dir) / "data").lexically_normal().string(), "beside the program");
#ifdef QUENDAL_DATA_FROM_BINDIR
        // The installed data folder relative to the installed programs' folder, from the
        // build's install layout (../share/quendal/data for bin/).
        add(places, (fs::path(program_dir) / QUENDAL_DATA_FROM_BINDIR).lexically_normal().string(),
            "installed with the program");
#endif
    }
    return places;
}

void data_check(data_place& place)
{
    place.lacks.clear();
    place.found = 0;
    struct stat st{};
    // Without its closing slash, so that a file named as the folder reads as one.
    const std::string folder = place.dir.size() > 1 ? place.dir.substr(0, place.dir.size() - 1) : place.dir;
    if (stat(folder.c_str(), &st) != 0) {
        place.lacks = errno == ENOENT ? "no such folder" : std::strerror(errno);
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        place.lacks = "not a folder";
        return;
    }
    std::string missing;
    std::string faults;
    for (const data_file& d : data_files) {
        const std::string path = place.dir + d.name;
        if (stat(path.c_str(), &st) != 0 && errno == ENOENT) {
            missing += (missing.empty() ? "" : ", ") + std::string(d.name);
            continue;
        }
        const char* why = "";
        std::size_t size = 0;
        int fd = open_whole(path.c_str(), d.size, d.max_size, &size, &why);
        if (fd < 0) {
            faults += "; " + std::string(d.name) + " " + why;
            continue;
        }
        close(fd);
        place.found++;
    }
    if (place.found == 0 && faults.empty())
        place.lacks = "holds none of the eleven data files";
    else if (!missing.empty())
        place.lacks = "lacks " + missing + faults;
    else if (!faults.empty())
        place.lacks = faults.substr(2);
}

int data_search(std::vector<data_place>& places)
{
    for (std::size_t i = 0; i < places.size(); i++) {
        data_check(places[i]);
        if (places[i].lacks.empty())
            return static_cast<int>(i);
    }
    return -1;
}

std::string program_dir()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string data_locate()
{
    data_tried = data_places(std::getenv(VARIABLE), program_dir());
    int at = data_search(data_tried);
    if (at < 0)
        return "";
    data_tried.resize(static_cast<std::size_t>(at) + 1);
    return data_tried.back().dir;
}

namespace {

// "data/ below the working directory (/home/me)", "QUENDAL_DATA=DIR", "DIR beside the program".
std::string place_name(const data_place& p)
{
    if (std::strcmp(p.how, VARIABLE) == 0)
        return std::string(VARIABLE) + "=" + (p.dir.size() > 1 ? p.dir.substr(0, p.dir.size() - 1) : p.dir);
    if (p.dir == DATA_DIR) {
        std::error_code ec;
        return p.dir + " " + p.how + " (" + fs::current_path(ec).string() + ")";
    }
    return p.dir + " " + p.how;
}

}  // namespace

void data_report(std::FILE* to, const char* program)
{
    if (data_tried.empty() || data_tried.back().lacks.empty())
        return;
    for (const data_place& p : data_tried)
        std::fprintf(to, "%s: %s: %s\n", program, place_name(p).c_str(), p.lacks.c_str());
    if (std::strcmp(data_tried.front().how, VARIABLE) == 0)
        std::fprintf(to, "%s: %s names the one folder looked in: point it at the folder that holds the "
                         "eleven files, or unset it\n",
                     program, VARIABLE);
    else
        std::fprintf(to, "%s: start %s from the folder that holds data/, or set %s to the folder that holds "
                         "the eleven files\n",
                     program, program, VARIABLE);
}

void data_help(std::FILE* to)
{
    std::fprintf(to, "Data: the eleven data files are read from the first of these folders that holds them all:\n"
                     "  $%s, when it is set (then it is the only folder looked in)\n",
                 VARIABLE);
    for (const data_place& p : data_places(nullptr, program_dir()))
        std::fprintf(to, "  %s\n", place_name(p).c_str());
}
