// Replays fuzz inputs without libFuzzer: each argument is a file or a
// directory of files, and every file is passed once to the fuzz target.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static std::string working_directory() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// A target must leave the working directory as it found it: libFuzzer
// names its corpus, artifacts and jobs' files from there.
static int replay_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string before = working_directory();
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
    if (working_directory() != before) {
        std::fprintf(stderr, "replay: %s left the working directory changed\n", path.c_str());
        return 1;
    }
    return 0;
}

static int replay(const std::string &path, int &count) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "replay: no such file or directory %s\n", path.c_str());
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
        ++count;
        return replay_file(path);
    }
    DIR *dir = opendir(path.c_str());
    if (!dir) return 1;
    int bad = 0;
    while (struct dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bad |= replay(path + "/" + name, count);
    }
    closedir(dir);
    return bad;
}

int main(int argc, char **argv) {
    int bad = 0, count = 0;
    for (int i = 1; i < argc; ++i) bad |= replay(argv[i], count);
    std::printf("replayed %d inputs\n", count);
    return bad;
}
