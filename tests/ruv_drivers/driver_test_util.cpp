/*
 * Opens the library for a test with its driver table cut down to PostScript and STL, and turns
 * what the drivers write into text and pixels a test can check. render_pages hands a document to
 * run_program, which starts gs and collects its output, then has read_ppm load the page images one
 * by one. The resulting Rendered pages are read through pixel(), with page_pixel giving the place
 * to look. run_program blocks until the program has ended.
 */
#include "driver_test_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

extern char **environ;

// The loop takes its entries by reference, so clearing install changes the library's shared table
// and not a copy. The table is cut down before POpenPhigs.
void FileDriverTest::SetUp()
{
    ruv_reset();
    for (RuvDriverInstaller &d : ruv_driver_installers)
        if (d.type != RUV_DRIVER_PS && d.type != RUV_DRIVER_STL)
            d.install = nullptr;
    POpenPhigs(nullptr, 0, nullptr);
}

// Messages printed while closing are swallowed. Google Test allows one stdout capture at a time,
// so a test must end its own before it returns.
void FileDriverTest::TearDown()
{
    testing::internal::CaptureStdout();
    for (int ws = 1; ws <= RUV_MAX_WORKSTATIONS; ws++)
        if (wsl_is_closed(ws) == 0)
            PCloseWorkstation(ws);
    testing::internal::GetCapturedStdout();
    ruv_reset();
}

void build_structure(int id, const std::function<void()> &add)
{
    POpenStruct(id);
    add();
    PCloseStruct();
}

void post(int ws, int id)
{
    PPostStruct(ws, id, 1.0);
}

int run_program(const std::vector<std::string> &argv, std::string *output)
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the program; adddup2 gives it copies of the write
    // end as 1 and 2, which stay open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before the read loop, or read() would never
    // report the end of the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    char buf[4096];
    ssize_t n;
    output->clear();
    // Output is drained before waitpid: a program that fills the pipe would block, and waiting for
    // it first would hang both sides.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        output->append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal gives -1 too, the same as one that did not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The search resumes one character on, so overlapping matches count: "aa" is found three times in
// "aaaa", and two neighbouring lines may share a newline in the pattern.
int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// A final newline adds no empty line, but blank lines inside stay: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> text_lines(const std::string &text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A point off the page gives 0xFFFFFFFF, which no 24-bit colour equals, white (0xFFFFFF) included.
// On a page 612 wide, (1, 2) starts at byte (2 * 612 + 1) * 3 = 3675.
unsigned Rendered::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0xFFFFFFFFu;
    const unsigned char *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return static_cast<unsigned>(p[0]) << 16 | static_cast<unsigned>(p[1]) << 8 | p[2];
}

namespace {

// A binary PPM (P6, maxval 255) as written by Ghostscript.
bool read_ppm(const std::string &path, Rendered *page)
{
    std::vector<unsigned char> data = read_file(path);
    std::size_t at = 0;
    // Returns the next header word and leaves at on the blank that ended it; at the end of the
    // data the word is empty.
    auto token = [&]() {
        std::string t;
        while (at < data.size()) {
            char c = static_cast<char>(data[at]);
            if (c == '#') {
                while (at < data.size() && data[at] != '\n')
                    at++;
            } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                if (!t.empty())
                    break;
                at++;
            } else {
                t += c;
                at++;
            }
        }
        return t;
    };
    if (token() != "P6")
        return false;
    page->width = std::stoi(token());
    page->height = std::stoi(token());
    if (token() != "255")
        return false;
    // Exactly one blank separates the header from the pixels. Skipping more would eat pixel bytes
    // that happen to equal a blank.
    at++;
    std::size_t size = static_cast<std::size_t>(page->width) * page->height * 3;
    if (data.size() < at + size)
        return false;
    page->rgb.assign(data.begin() + static_cast<long>(at),
                     data.begin() + static_cast<long>(at + size));
    return true;
}

}  // namespace

std::vector<Rendered> render_pages(const std::string &file, const std::string &dir,
                                   std::string *errors)
{
    std::string pattern = dir + "/page%d.ppm";
    std::string out;
    int rc = run_program({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-sPAPERSIZE=letter",
                          "-r72", "-sOutputFile=" + pattern, file},
                         &out);
    *errors = out;
    std::vector<Rendered> pages;
    if (rc != 0) {
        *errors += "\nexit status " + std::to_string(rc);
        return pages;
    }
    for (int i = 1;; i++) {
        char name[64];
        std::snprintf(name, sizeof name, "/page%d.ppm", i);
        Rendered page;
        if (!read_ppm(dir + name, &page))
            break;
        pages.push_back(page);
        // Removing the page once read keeps a later, shorter document rendered into the same
        // directory from picking it up as its own.
        unlink((dir + name).c_str());
    }
    return pages;
}

void page_pixel(double u, double v, int *column, int *row)
{
    // The square is centred on the 612 x 792 page. Rows count down while v goes up: (0, 0) gives
    // column 18, row 684, and (1, 1) gives column 594, row 108.
    const double LEFT = 18, BOTTOM = 108, SIDE = 576, PAGE_HEIGHT = 792;
    *column = static_cast<int>(LEFT + u * SIDE);
    *row = static_cast<int>(PAGE_HEIGHT - (BOTTOM + v * SIDE));
}
