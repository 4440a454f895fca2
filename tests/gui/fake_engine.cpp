// A fake engine for the front end's tests.  It connects back like korvexx
// (-stdio HOST PORT: the output connection first, then the input one),
// records its argument vector and what it receives, and runs a small
// script of its own from $KVX_FAKE_DIR/script, one command a line:
//   noconnect          do not connect (must be the first line)
//   connect1           make only the output connection
//   wrongtoken         open the connections with another token (first line)
//   squat N            first open N connections that never send anything and
//                      stay open (first line), as another local program could
//   say TEXT           write TEXT (\n, \t and \\ decoded) to standard output
//   stderr TEXT        the same on standard error
//   prompt             write the next prompt, "N-> "
//   quiet MS           wait MS ms; record "quiet", or "early N" when N bytes
//                      arrived before the prompt was written
//   read               read one line and record it
//   serve              for ever: prompt, read a line, record it; "quit" (also
//                      as a line's last statement) or
//                      the end of input ends the fake with status 0
//   sleep MS           wait
//   exit N             end with status N
// Records go to $KVX_FAKE_DIR: argv.<rank> (one word a line) and
// received (one record a line: "line TEXT", "extra N", "quiet", "early N").
// Each connection begins with the token line from the environment, as the
// engine's does.  Under a parallel launcher only rank 0 connects; other
// ranks record their argv and end.
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/link_lines.h"

namespace {

std::string dir;
std::string pending;  // bytes read past the last line
int counter = 1;

void record(const std::string &text) {
    std::ofstream out(dir + "/received", std::ios::app);
    out << text << "\n";
}

std::string decode(const std::string &s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

int connect_to(const char *host, const char *port) {
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    char own[257] = {0};
    gethostname(own, 256);
    const char *node = std::strcmp(own, host) == 0 ? "127.0.0.1" : host;
    addrinfo *found = nullptr;
    if (getaddrinfo(node, port, &hints, &found) != 0) std::exit(255);
    int fd = socket(found->ai_family, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, found->ai_addr, found->ai_addrlen) != 0) std::exit(255);
    freeaddrinfo(found);
    return fd;
}

void write_text(int fd, const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w <= 0) std::exit(254);
        done += static_cast<std::size_t>(w);
    }
}

std::size_t readable_now(int wait_ms) {
    pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return 0;
    char buf[65536];
    ssize_t n = recv(0, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// One line without its newline; false at the end of input.
bool read_line(std::string &line) {
    for (;;) {
        std::size_t nl = pending.find('\n');
        if (nl != std::string::npos) {
            line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            return true;
        }
        char buf[65536];
        ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) return false;
        pending.append(buf, static_cast<std::size_t>(n));
    }
}

void prompt() {
    char text[32];
    std::snprintf(text, sizeof text, KVX_PROMPT_FORMAT, counter++);
    write_text(1, text);
}

void read_one() {
    std::string line;
    if (!read_line(line)) std::exit(0);
    record("line " + line);
    // The front end sends one line per prompt: nothing may follow it
    // until the next prompt.
    std::size_t extra = pending.size() + readable_now(20);
    if (extra) record("extra " + std::to_string(extra));
    // "quit" ends the fake, also as the last statement of a line (the
    // view-mode settings of the start have no line end of their own).
    const std::string tail = ";quit", spaced = "; quit";
    auto ends_with = [&](const std::string &t) {
        return line.size() >= t.size() && line.compare(line.size() - t.size(), t.size(), t) == 0;
    };
    if (line == "quit" || ends_with(tail) || ends_with(spaced)) std::exit(0);
}

}  // namespace

int main(int argc, char **argv) {
    const char *d = std::getenv("KVX_FAKE_DIR");
    if (!d) return 2;
    dir = d;
    int rank = 0;
    for (const char *name : KVX_LAUNCHER_RANK_ENVS)
        if (const char *text = std::getenv(name)) rank = rank ? rank : std::atoi(text);
    {
        std::ofstream out(dir + "/argv." + std::to_string(rank));
        for (int i = 0; i < argc; ++i) out << argv[i] << "\n";
    }
    if (rank != 0) return 0;

    std::ifstream script_file(dir + "/script");
    std::stringstream script;
    script << script_file.rdbuf();
    std::string text = script.str();

    const char *host = nullptr, *port = nullptr;
    for (int i = 1; i + 2 < argc; ++i)
        if (std::strcmp(argv[i], "-stdio") == 0) host = argv[i + 1], port = argv[i + 2];
    bool connect_out = text.compare(0, 9, "noconnect") != 0;
    bool connect_in = connect_out && text.compare(0, 8, "connect1") != 0;
    const char *token = std::getenv(KVX_LINK_TOKEN_ENV);
    std::string token_line = token ? std::string(token) + "\n" : "";
    if (text.compare(0, 10, "wrongtoken") == 0) token_line = std::string(KVX_LINK_TOKEN_LENGTH, 'f') + "\n";
    if (text.compare(0, 6, "squat ") == 0 && host)
        for (int n = std::atoi(text.c_str() + 6); n > 0; --n) connect_to(host, port);
    if (connect_out && host) {
        int out = connect_to(host, port);
        write_text(out, token_line);
        dup2(out, 1);
        dup2(out, 2);
        close(out);
        if (connect_in) {
            int in = connect_to(host, port);
            write_text(in, token_line);
            dup2(in, 0);
            close(in);
        }
    }

    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string word = line.substr(0, line.find(' '));
        std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        if (word == "say") write_text(1, decode(rest));
        else if (word == "stderr") write_text(2, decode(rest));
        else if (word == "prompt") prompt();
        else if (word == "quiet") {
            std::size_t n = readable_now(std::atoi(rest.c_str()));
            record(n ? "early " + std::to_string(n) : "quiet");
        } else if (word == "read") read_one();
        else if (word == "serve") for (;;) { prompt(); read_one(); }
        else if (word == "sleep") usleep(static_cast<useconds_t>(std::atoi(rest.c_str())) * 1000);
        else if (word == "exit") return std::atoi(rest.c_str());
    }
    return 0;
}
