// The installed demo as users get it: `cmake --install` into a temporary prefix, and the
// .deb and .tar.gz that CPack makes, unpacked into temporary folders (never into the
// system). Each tree must hold exactly the expected files, run from any working
// directory with the same output as the build folder's programs, and pass Debian's and
// freedesktop's checkers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/loader.h"
#include "tests/support/files.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

const std::string BIN = DEMO_BINARY_DIR;
const std::vector<std::string> TOOLS = {"quendal-capture", "quendal-modrender", "quendal-datasheet"};
// An eighth of order 7, about a second of the show.
const std::vector<std::string> HASH_RANGE = {"--hash", "--from", "700", "--to", "708"};
// Named after the component's id, as AppStream's tree validation wants it.
const std::string METAINFO = "org.quendal.Quendal.metainfo.xml";

// A new empty folder under the temporary directory.
fs::path fresh_dir(const std::string& tag)
{
    fs::path dir = fs::temp_directory_path() / ("quendal-" + tag + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Every regular file below root, as paths relative to it.
std::set<std::string> files_below(const fs::path& root)
{
    std::set<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.insert(fs::relative(e.path(), root).string());
    return files;
}

// The files an installed prefix holds, relative to it; the demo lies in demo_dir (bin, or
// games in the .deb).
std::set<std::string> expected_files(const std::string& demo_dir)
{
    std::set<std::string> f;
    f.insert(demo_dir + "/quendal");
    for (const std::string& p : TOOLS)
        f.insert("bin/" + p);
    for (const data_file& d : data_files)
        f.insert(std::string("share/quendal/data/") + d.name);
    f.insert("share/applications/quendal.desktop");
    for (int size : {16, 32, 48, 64, 128, 256})
        f.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/quendal.png");
    f.insert("share/metainfo/" + METAINFO);
    f.insert("share/man/man6/quendal.6.gz");
    for (const char* tool : {"capture", "modrender", "datasheet"})
        f.insert(std::string("share/man/man1/quendal-") + tool + ".1.gz");
    for (const char* doc : {"README.md", "LICENSE", "copyright", "changelog.gz", "docs/scenes.png"})
        f.insert(std::string("share/doc/quendal/") + doc);
    return f;
}

// What the capture tool prints for the short range, run from dir.
std::string digest(const std::string& capture, const fs::path& dir)
{
    std::vector<std::string> args = HASH_RANGE;
    args.insert(args.begin(), capture);
    run_result r = run_program(args, dir, {}, 5 * PATIENCE_MS);
    EXPECT_EQ(r.status, 0) << capture << ": " << r.err;
    return r.out;
}

// The build folder's digest of the short range, computed once.
const std::string& build_digest()
{
    static const std::string d = digest(BIN + "/demo-capture", BIN);
    return d;
}

// The version number of the installed metainfo's release.
std::string metainfo_version(const fs::path& prefix)
{
    std::vector<std::uint8_t> xml = read_file(prefix / "share/metainfo" / METAINFO);
    std::smatch m;
    std::string text(xml.begin(), xml.end());
    return std::regex_search(text, m, std::regex("<release version=\"([^\"]+)\"")) ? m[1].str() : "";
}

// The width and height in a PNG's header, or 0 x 0 when it is no PNG.
std::pair<int, int> png_size(const fs::path& file)
{
    std::vector<std::uint8_t> b = read_file(file);
    if (b.size() < 24 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G')
        return {0, 0};
    auto be32 = [&](int at) { return b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; };
    return {be32(16), be32(20)};
}

// Checks shared by every installed tree: the file list, the icons' sizes, the capture
// digest and a run of the demo under the dummy drivers (ended by a stop signal), both from
// an unrelated empty working directory, and the absence of build-machine paths.
void check_tree(const fs::path& prefix, const std::string& demo_dir = "bin")
{
    EXPECT_EQ(files_below(prefix), expected_files(demo_dir));
    for (const std::string& p : TOOLS)
        EXPECT_EQ(access((prefix / "bin" / p).c_str(), X_OK), 0) << p << " is not executable";
    EXPECT_EQ(access((prefix / demo_dir / "quendal").c_str(), X_OK), 0);
    for (int size : {16, 32, 48, 64, 128, 256}) {
        std::string dir = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(png_size(prefix / "share/icons/hicolor" / dir / "apps/quendal.png"), std::make_pair(size, size)) << dir;
    }
    fs::path elsewhere = fresh_dir("elsewhere");
    EXPECT_EQ(digest((prefix / "bin/quendal-capture").string(), elsewhere), build_digest());
    bool heard = false;
    run_result demo = run_until_heard({(prefix / demo_dir / "quendal").string(), "-w"}, elsewhere, {}, heard);
    EXPECT_TRUE(heard) << "the installed demo did not play: " << demo.out << demo.err;
    EXPECT_EQ(demo.status, 0) << demo.out << demo.err;
    EXPECT_EQ(demo.out.find("Problem loading datas"), std::string::npos) << demo.out << demo.err;
    fs::remove_all(elsewhere);
    for (const std::string& path : {std::string(DEMO_SOURCE_DIR), BIN}) {
        for (const std::string& f : files_below(prefix)) {
            std::vector<std::uint8_t> b = read_file(prefix / f);
            EXPECT_EQ(std::search(b.begin(), b.end(), path.begin(), path.end()), b.end()) << f << " holds " << path;
        }
    }
}

// One prefix, installed twice over itself with `cmake --install`.
struct Install : ::testing::Test {
    static fs::path prefix;
    static void SetUpTestSuite()
    {
        prefix = fresh_dir("prefix");
        for (int pass = 0; pass < 2; pass++) {
            run_result r = run_program({DEMO_CMAKE_COMMAND, "--install", BIN, "--prefix", prefix.string()}, BIN, {},
                                       PATIENCE_MS);
            ASSERT_EQ(r.status, 0) << "install pass " << pass << ": " << r.err;
        }
    }
    static void TearDownTestSuite() { fs::remove_all(prefix); }
};
fs::path Install::prefix;

TEST_F(Install, TreeHoldsEveryFileAndRunsFromElsewhere)
{
    check_tree(prefix);
}

TEST_F(Install, EveryProgramAnswersHelpAndVersion)
{
    std::string version = metainfo_version(prefix);
    ASSERT_FALSE(version.empty());
    std::vector<std::string> programs = TOOLS;
    programs.push_back("quendal");
    for (const std::string& p : programs) {
        std::string path = (prefix / "bin" / p).string();
        run_result help = run_program({path, "--help"}, "/", {}, PATIENCE_MS);
        EXPECT_EQ(help.status, 0) << p << ": " << help.err;
        std::string lower = help.out;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_NE(lower.find("usage"), std::string::npos) << p << ": " << help.out;
        run_result ver = run_program({path, "--version"}, "/", {}, PATIENCE_MS);
        EXPECT_EQ(ver.status, 0) << p << ": " << ver.err;
        EXPECT_NE(ver.out.find(version), std::string::npos) << p << " --version: " << ver.out;
    }
}

// The appstreamcli lines of an error or a warning ("E: id:line: tag", "W: ..."); infos
// and pedantic hints pass, since a tag that one release's AppStream wants is unknown to the
// other's, which says so as an info.
std::string appstream_faults(const std::string& report)
{
    std::istringstream lines(report);
    std::string line, faults;
    while (std::getline(lines, line))
        if (std::regex_search(line, std::regex("^\\s*[EW]: ")))
            faults += line + "\n";
    return faults;
}

// The metainfo alone, and the installed tree as lintian has AppStream check it (the file
// named after its id, the desktop entry it launches found).
TEST_F(Install, DesktopEntryAndMetainfoPassTheirValidators)
{
    run_result desktop = run_program({"/usr/bin/desktop-file-validate", (prefix / "share/applications/quendal.desktop").string()},
                                     "/", {}, 30000);
    EXPECT_EQ(desktop.status, 0) << desktop.out << desktop.err;
    EXPECT_EQ(desktop.out, "");
    const std::pair<std::string, fs::path> checks[] = {{"validate", prefix / "share/metainfo" / METAINFO},
                                                        {"validate-tree", prefix}};
    for (const auto& [what, path] : checks) {
        run_result meta = run_program({"/usr/bin/appstreamcli", what, "--no-net", "--no-color", path.string()}, "/", {},
                                      PATIENCE_MS);
        EXPECT_EQ(meta.status, 0) << what << ": " << meta.out << meta.err;
        EXPECT_EQ(appstream_faults(meta.out + meta.err), "") << what << ": " << meta.out << meta.err;
    }
}

// The .deb and the .tar.gz, made by CPack once for the suite in a folder of their own.
struct Package : ::testing::Test {
    static fs::path out;
    static void SetUpTestSuite()
    {
        out = fresh_dir("packages");
        run_result r = run_program({DEMO_CPACK_COMMAND, "-G", "DEB;TGZ", "-B", out.string(), "--config", BIN + "/CPackConfig.cmake"},
                                   BIN, {}, 5 * PATIENCE_MS);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    static void TearDownTestSuite() { fs::remove_all(out); }
    static fs::path find(const std::string& suffix)
    {
        for (const fs::directory_entry& e : fs::directory_iterator(out)) {
            std::string name = e.path().filename().string();
            if (name.size() > suffix.size() && name.ends_with(suffix))
                return e.path();
        }
        return {};
    }
};
fs::path Package::out;

TEST_F(Package, DebHoldsTheTreeOwnedByRootAndRunsUnpacked)
{
    fs::path deb = find(".deb");
    ASSERT_FALSE(deb.empty());
    fs::path root = fresh_dir("deb-root");
    ASSERT_EQ(run_program({"/usr/bin/dpkg-deb", "-x", deb.string(), root.string()}, "/", {}, PATIENCE_MS).status, 0);
    check_tree(root / "usr", "games");

    // Debian's control fields: libraries from the binaries, ffmpeg suggested for the
    // capture tool's videos (a recommendation would install it by default).
    auto field = [&](const char* name) {
        return run_program({"/usr/bin/dpkg-deb", "-f", deb.string(), name}, "/", {}, PATIENCE_MS).out;
    };
    EXPECT_EQ(field("Package"), "quendal\n");
    EXPECT_EQ(field("Section"), "games\n");
    EXPECT_EQ(field("Suggests"), "ffmpeg\n");
    EXPECT_EQ(field("Recommends"), "\n");   // no such field
    std::string depends = field("Depends");
    EXPECT_TRUE(std::regex_search(depends, std::regex("libc6 \\(>= [0-9.]+\\)"))) << depends;
    EXPECT_TRUE(std::regex_search(depends, std::regex("(^|, )libsdl1\\.2-compat-shim(,|$)"))) << depends;
    EXPECT_TRUE(std::regex_search(depends, std::regex("libpng16"))) << depends;

    // dpkg-deb -c: permissions, owner/group, size, date, time, name.
    std::istringstream listing(run_program({"/usr/bin/dpkg-deb", "-c", deb.string()}, "/", {}, PATIENCE_MS).out);
    std::string mode, owner, size, date, time, name;
    int entries = 0;
    while (listing >> mode >> owner >> size >> date >> time >> name) {
        entries++;
        EXPECT_EQ(owner, "root/root") << name;
        bool runs = mode[0] == 'd' || name.starts_with("./usr/bin/") || name.starts_with("./usr/games/");
        EXPECT_EQ(mode.substr(1), runs ? "rwxr-xr-x" : "rw-r--r--") << name;
    }
    EXPECT_GT(entries, static_cast<int>(expected_files("games").size()));
    fs::remove_all(root);
}

// No error; no hardening tag, which lintian gives as information only: every program
// built with Debian's hardening flags; and nothing from its AppStream check.
TEST_F(Package, LintianFindsNoErrorAndEveryProgramHardened)
{
    fs::path deb = find(".deb");
    ASSERT_FALSE(deb.empty());
    run_result r = run_program({"/usr/bin/lintian", "--fail-on", "error", "--display-info", "--tag-display-limit", "0",
                                deb.string()},
                               "/", {}, 5 * PATIENCE_MS);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("\nE: "), std::string::npos) << r.out;
    EXPECT_FALSE(r.out.starts_with("E: ")) << r.out;
    EXPECT_EQ(r.out.find(" hardening-"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" appstream-"), std::string::npos) << r.out;
}

// The tarball unpacks into one folder that is a whole prefix and runs where it lies.
TEST_F(Package, TarballUnpackedAnywhereIsTheSameTree)
{
    fs::path tarball = find(".tar.gz");
    ASSERT_FALSE(tarball.empty());
    fs::path where = fresh_dir("unpacked");
    ASSERT_EQ(run_program({"/usr/bin/tar", "-xzf", tarball.string(), "-C", where.string()}, "/", {}, PATIENCE_MS).status, 0);
    std::vector<fs::path> top{fs::directory_iterator(where), fs::directory_iterator()};
    ASSERT_EQ(top.size(), 1u);
    check_tree(top[0]);
    fs::remove_all(where);
}

}  // namespace
