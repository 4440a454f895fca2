// The command send queue: one line per prompt, growth past its first
// size, redirection, refused over-long lines, and complete writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/link_lines.h"
#include "gui/shell/call_trace.h"
#include "gui/shell/engine_link.h"
#include "gui/shell/reader.h"
#include "gui/shell/send_queue.h"
#include "tests/gui/gui_test_util.h"

namespace {

// A socket pair stands in for the engine: the queue writes to fds[0], and the tests read at fds[1]
// what the engine would get. The queue and its flags are globals, so they are reset around each
// test.
class SendQueue : public ::testing::Test {
protected:
    void SetUp() override {
        reset_link_state();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // Asks for 4 MiB buffers, since most tests write and read in one thread: a write that
        // filled the socket would wait for a reader that never comes.
        int big = 4 << 20;
        setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        engine_input_socket = fds[0];
    }
    void TearDown() override {
        close(fds[0]);
        close(fds[1]);
        engine_input_socket = -1;
        reset_command_queue();
    }
    // What the engine has been sent so far.
    std::string sent() {
        std::string out;
        char buf[65536];
        // MSG_DONTWAIT ends the loop once the socket is empty instead of blocking. Reading
        // consumes, so each call returns only what came since the last one.
        for (ssize_t n; (n = recv(fds[1], buf, sizeof buf, MSG_DONTWAIT)) > 0;) out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
    // Hands the reader a prompt of four characters as if the engine had printed it; this is what
    // releases the next line.
    void prompt() { engine_output_received("1-> ", 4); }
    int fds[2];
};

TEST_F(SendQueue, NothingBeforeTheFirstPromptThenOneLinePerPrompt) {
    send_command("winset 1;");
    send_command("plot mesh\nlist\n");
    send_command("quit\n");
    EXPECT_EQ(sent(), "");
    prompt();
    EXPECT_EQ(sent(), "winset 1;plot mesh\n");
    prompt();
    EXPECT_EQ(sent(), "list\n");
    prompt();
    EXPECT_EQ(sent(), "quit\n");
    // With the queue empty the prompt sends nothing and leaves the engine marked idle.
    prompt();
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(engine_idle, 1);
}

TEST_F(SendQueue, TextWithoutNewlineJoinsTheNextWhileIdle) {
    prompt();
    send_command("winset 2;");
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(engine_idle, 1);
    // The newline completes the line, which goes out at once because the prompt has already come.
    send_command("plot pc d\n");
    EXPECT_EQ(sent(), "winset 2;plot pc d\n");
    EXPECT_EQ(engine_idle, 0);
    // The log takes each text as it was passed to send_command, not the joined line.
    EXPECT_EQ(gui_calls(), (std::vector<std::string>{"command_log_append winset 2;",
                                                             "command_log_append plot pc d\n"}));
}

TEST_F(SendQueue, GrowsPastItsFirstSizeAndKeepsOrder) {
    std::vector<std::string> lines;
    std::size_t total = 0;
    // Lines are 909 characters up to number 9 and 910 from there, so the loop stops after 22 lines
    // with 20010 characters. No prompt comes meanwhile, so all of them wait in the queue.
    for (int i = 0; total <= 20000; ++i) {
        lines.push_back("echo \"" + std::to_string(i) + std::string(900, 'a' + i % 26) + "\"\n");
        total += lines.back().size();
        send_command(lines.back().c_str());
    }
    EXPECT_EQ(command_queue.size, 65536);
    // The mask is the size less one, which wraps an index only while the size is a power of two.
    EXPECT_EQ(command_queue.mask, 65535);
    for (const std::string &line : lines) {
        prompt();
        EXPECT_EQ(sent(), line);
    }
}

TEST_F(SendQueue, GrowWhenWrappedCopiesInQueueOrder) {
    CommandQueue q = {0, 0, 0, 0, {}};
    queue_command_text(&q, std::string(16000, 'a').c_str());
    q.read_index = 16000;  // consumed
    std::string text;
    for (int i = 0; i < 16384; ++i) text += static_cast<char>('a' + i % 26);
    // Writing starts at 16000: 384 characters fill the ring to its end and 15999 go to the front,
    // so write_index stops at 15999, one short of read_index.
    queue_command_text(&q, text.substr(0, 16383).c_str());  // wraps; one slot stays free
    EXPECT_EQ(q.size, 16384);
    queue_command_text(&q, text.substr(16383).c_str());  // the ring is full: it grows
    EXPECT_EQ(q.size, 65536);
    EXPECT_EQ(q.read_index, 0);
    // The 16383 waiting characters were moved to the front and the new one added behind them.
    EXPECT_EQ(q.write_index, 16384);
    EXPECT_TRUE(std::string(q.data.begin(), q.data.begin() + 16384) == text) << "queue order kept";
}

TEST_F(SendQueue, RedirectedTextGoesToTheFileOnly) {
    send_command("show view\n");
    FILE *f = tmpfile();
    redirect_commands(f, 0);
    send_command("plot mesh\n");
    send_command("quit\n");
    redirect_commands(nullptr, 1);
    send_command("list\n");
    // Back to the start, which is also needed between writing a stream and reading it.
    rewind(f);
    char buf[64] = {0};
    // "plot mesh\n" is 10 characters and "quit\n" 5.
    EXPECT_EQ(fread(buf, 1, sizeof buf - 1, f), 15u);
    EXPECT_STREQ(buf, "plot mesh\nquit\n");
    fclose(f);
    prompt();
    EXPECT_EQ(sent(), "show view\n");
    prompt();
    EXPECT_EQ(sent(), "list\n");
    EXPECT_EQ(gui_calls(), (std::vector<std::string>{"command_log_append show view\n",
                                                             "command_log_append list\n"}));
}

TEST_F(SendQueue, WaitEngineIdleReturnsAtOnceWhenIdle) {
    prompt();
    wait_engine_idle();
    EXPECT_EQ(engine_idle, 1);
}

TEST_F(SendQueue, OverLongLineRefusedWholeOthersGoWhole) {
    std::string materials = "matsel";
    for (int i = 1; i <= 2048; ++i) materials += " " + std::to_string(i);
    materials += "\n";
    // The two sides of the limit: a line of KVX_INPUT_LIMIT - 1 characters still goes, one more is
    // too many.
    std::string longest(KVX_INPUT_LIMIT - 1, 'x');
    std::string too_long(KVX_INPUT_LIMIT, 'y');
    send_command(materials.c_str());
    send_command(("echo " + too_long).c_str());
    // The newline ends the over-long line begun by the call before, so its length is known only
    // once both texts are joined.
    send_command("\nlist\n");
    send_command((longest + "\n").c_str());
    prompt();
    EXPECT_EQ(sent(), materials);
    // Drops the log entries of the sends, leaving only the message that the next prompt causes.
    gui_calls().clear();
    prompt();
    EXPECT_EQ(sent(), "list\n") << "the refused line is not sent, not even in part";
    ASSERT_EQ(gui_calls().size(), 1u);
    // The count is "echo " (5) plus KVX_INPUT_LIMIT, without the newline.
    EXPECT_EQ(gui_calls()[0], "show_message 0 A command line of " + std::to_string(KVX_INPUT_LIMIT + 5) +
                                          " characters was not sent: the engine reads lines of at most " +
                                          std::to_string(KVX_INPUT_LIMIT - 1) + " characters.\n");
    // The longest line is more than the socket holds: read it meanwhile.
    std::string got;
    std::thread reader([&] {
        char buf[65536];
        while (got.size() < longest.size() + 1) {
            ssize_t n = read(fds[1], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
    });
    prompt();
    // got belongs to the reader thread until the join, so it is compared only afterwards.
    reader.join();
    EXPECT_EQ(got, longest + "\n") << "the longest line the engine reads goes whole";
}

TEST_F(SendQueue, SendQuitMarksQuit) {
    // quit_sent is a global: cleared first so the 1 must come from send_quit, and again at the end
    // for the tests that follow.
    quit_sent = 0;
    send_quit();
    EXPECT_EQ(quit_sent, 1);
    prompt();
    EXPECT_EQ(sent(), "quit\n");
    quit_sent = 0;
}

void on_alarm(int) {}

// A slow reader makes writes short; a timer's signal interrupts them.
TEST(WriteFully, ShortWritesAndInterruptionsRetried) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    int small = 4096;
    // A small send buffer against 2 MiB of text makes the writer block again and again.
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    struct sigaction sa = {};
    sa.sa_handler = on_alarm;  // no SA_RESTART: a blocked write returns EINTR
    sigaction(SIGALRM, &sa, nullptr);
    // First signal after 500 microseconds, then one every 500.
    itimerval every = {{0, 500}, {0, 500}};
    setitimer(ITIMER_REAL, &every, nullptr);

    std::string text;
    // The letters repeat every 23, so a lost or doubled piece shifts all that follows unless its
    // length is a multiple of 23.
    for (int i = 0; i < (1 << 21); ++i) text += static_cast<char>('a' + i % 23);
    std::string got;
    std::thread reader([&] {
        char buf[1000];
        while (got.size() < text.size()) {
            ssize_t n = read(fds[1], buf, sizeof buf);
            // The signal may hit this thread too: a read that fails is tried again, and only end
            // of file stops the loop.
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
            else if (n == 0) break;
        }
    });
    EXPECT_EQ(write_fully(fds[0], text.data(), text.size()), 0);
    reader.join();
    // The timer stops before the default action returns, because a SIGALRM would then end the
    // process.
    itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    signal(SIGALRM, SIG_DFL);
    EXPECT_EQ(got, text);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
