#include "readers_fixture.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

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

std::string ReaderFileTest::stelk_family(const std::string &name)
{
    std::string base = path(name + ".plt");
    EXPECT_TRUE(run_fixture_script("stelk_family.py", {name, base, expect_dir(name)})) << name;
    return base;
}
