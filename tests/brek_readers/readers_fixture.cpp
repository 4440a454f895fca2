#include "readers_fixture.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

bool run_fixture_script(const std::string &script, const std::vector<std::string> &args)
{
    std::string full = std::string(KVX_SOURCE_DIR) + "/tests/fixtures/" + script;
    std::vector<std::string> argv_s = {KVX_PYTHON_EXE, full};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argv_s)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<char> read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string &path, const std::vector<char> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<float> read_floats(const std::string &path)
{
    std::vector<char> b = read_bytes(path);
    std::vector<float> v(b.size() / 4);
    std::copy(b.begin(), b.begin() + static_cast<long>(4 * v.size()),
              reinterpret_cast<char *>(v.data()));
    return v;
}

void patch_word(const std::string &path, long word, int32_t value)
{
    std::vector<char> b = read_bytes(path);
    ASSERT_LE(static_cast<size_t>(4 * word + 4), b.size());
    std::copy(reinterpret_cast<char *>(&value), reinterpret_cast<char *>(&value) + 4,
              b.begin() + 4 * word);
    write_bytes(path, b);
}

std::vector<std::string> directory_names(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// The families a test program asked for, written once by the fixture
// writer into a directory of the process; removed at exit.  The small
// cases are written together at the first call (one start of python for
// all of them), the large one alone when it is asked for.
struct FamilyCache {
    std::string dir;
    std::set<std::string> written;
    ~FamilyCache()
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
};

FamilyCache &family_cache()
{
    static FamilyCache cache;
    if (cache.dir.empty()) {
        char tmpl[] = "/tmp/kvx_stelk_XXXXXX";
        if (mkdtemp(tmpl))
            cache.dir = tmpl;
    }
    return cache;
}

}  // namespace

std::string ReaderFileTest::stelk_family(const std::string &name)
{
    // The writer's files are copied, not linked: tests damage their copies
    // in place.  A copy over an earlier one of the same test restores it,
    // as writing the family again would.
    FamilyCache &cache = family_cache();
    EXPECT_FALSE(cache.dir.empty());
    const std::string members = name + ".plt", expect = "expect_" + name;
    if (!cache.written.count(name)) {
        std::vector<std::string> cases = {name};
        if (name != "large")
            cases = {"structural", "structural_split", "thermal", "fluid", "aligned",
                     "title6",     "many",             "nostates", "shells"};
        std::vector<std::string> args = {"--into", cache.dir};
        args.insert(args.end(), cases.begin(), cases.end());
        const bool made = run_fixture_script("stelk_family.py", args);
        EXPECT_TRUE(made) << name;
        if (made)
            cache.written.insert(cases.begin(), cases.end());
        EXPECT_TRUE(cache.written.count(name)) << name << " is not a case of stelk_family.py";
    }
    const auto overwrite = std::filesystem::copy_options::overwrite_existing;
    std::error_code ec;
    for (const std::string &file : directory_names(cache.dir))
        if (file.compare(0, members.size(), members) == 0) {
            std::filesystem::copy_file(cache.dir + "/" + file, path(file), overwrite, ec);
            EXPECT_FALSE(ec) << file << ": " << ec.message();
        }
    // The tests only read the values; the first call of a test copies them.
    if (std::filesystem::is_directory(cache.dir + "/" + expect) && !std::filesystem::exists(expect_dir(name))) {
        std::filesystem::create_directories(expect_dir(name), ec);
        for (const std::string &file : directory_names(cache.dir + "/" + expect)) {
            std::filesystem::copy_file(cache.dir + "/" + expect + "/" + file, expect_dir(name) + "/" + file,
                                       overwrite, ec);
            EXPECT_FALSE(ec) << file << ": " << ec.message();
        }
    }
    return path(members);
}
