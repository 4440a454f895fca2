// kvx_xvfb_hold: holds a pooled X server (scripts/xvfb-pool.sh) for one
// test.
//
// Connects to $DISPLAY and looks for the mark its last test left on the
// root window.  A server that reset once its last client went (the pool's
// servers run without -noreset) has lost the mark: it is as new, and the
// holder marks it, prints "ready" and keeps its connection, so that the
// server does not reset while the test runs, until the holder is ended
// (SIGTERM) or its parent ends.  A server that still holds the mark has a
// client of its last test still connected: the holder prints "dirty" and
// ends with status 3.  It prints "none" and ends with status 2 when it
// cannot connect.  It selects no event and makes no window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main()
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::puts("none");
        return 2;
    }
    const Window root = DefaultRootWindow(dpy);
    const Atom mark = XInternAtom(dpy, "KVX_TEST_SERVER_IN_USE", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    XGetWindowProperty(dpy, root, mark, 0, 16, False, AnyPropertyType, &type, &format, &items, &after, &data);
    if (data)
        XFree(data);
    if (type != None) {
        std::puts("dirty");
        return 3;
    }
    const std::string who = std::to_string(getpid());
    XChangeProperty(dpy, root, mark, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(who.data()), static_cast<int>(who.size()));
    XSync(dpy, False);
    std::puts("ready");
    std::fflush(stdout);
    // Until the test is done (its parent, the test's runner, ends with it)
    // or the server goes.
    const pid_t parent = getppid();
    pollfd link{ConnectionNumber(dpy), POLLIN, 0};
    while (getppid() == parent) {
        if (poll(&link, 1, 500) > 0) {
            if (link.revents & (POLLHUP | POLLERR))
                break;
            char byte;
            if (read(link.fd, &byte, 1) <= 0)
                break;
        }
    }
    return 0;
}
