// The engine's side of the link to the front end: with -stdio HOST PORT
// the engine connects back twice over TCP.  The first connection becomes
// standard output and standard error, the second standard input, so the
// front end must accept them in that order.  The link is lines of text in
// both directions; the prompt tells the front end a command is done.
#ifndef KVX_ENGINE_GUI_LINK_H
#define KVX_ENGINE_GUI_LINK_H

#include <string>

// Longest host name the system gives for this machine.
constexpr int GUI_LINK_HOSTNAME_MAX = 256;

// With KORVEX_LINK_TOKEN set (see common/link_lines.h) each connection
// begins with the token line.  Connects, swaps the connections in for descriptors 0, 1 and 2, and from
// then on ignores SIGPIPE: a front end that goes away ends standard input,
// and the engine ends in order through end_of_stdin.  Any failure prints
// one line on standard output and exits with status 255.
void ConnectToGUI(const char *host, const char *port);

// The token line to send first on each connection ("" when the front end
// gave no token), taken out of the environment.
std::string gui_link_token_line();
// The name to look up: "localhost" when host is this machine's own name.
std::string gui_link_host(const char *host);
// The port of a decimal text 1..65535, or -1.
int gui_link_port(const char *text);

#endif
