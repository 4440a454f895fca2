// The front end's windows built once in a test program on an X server,
// without an engine, and the helpers that find and drive their widgets by
// name.
#ifndef KVX_TESTS_GUI_WINDOWS_FIXTURE_H
#define KVX_TESTS_GUI_WINDOWS_FIXTURE_H

#include <gtest/gtest.h>

#include <X11/Intrinsic.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui/shell/call_trace.h"
#include "gui/shell/send_queue.h"

extern XtAppContext app;
extern Widget top;

// A widget below the main shell or the top-level shell, by name.
Widget find(const char *name);
// Calls a push button's activate callbacks.
void activate(const char *name);
void flush_events();
std::string label_text(Widget w);
// The lines of a window's eight lights when it keeps the Standard lighting.
std::string standard_light_lines();
// Frees a window's plots and shows the (empty) list.
void clear_window_plots(int window);

// Command text queued for the engine (nothing is written: no engine).
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        buffer = nullptr;
        size = 0;
        stream = open_memstream(&buffer, &size);
        redirect_commands(stream, 0);
        gui_calls().clear();
    }
    void TearDown() override {
        redirect_commands(nullptr, 1);
        std::fclose(stream);
        std::free(buffer);
    }
    std::string sent() {
        std::fflush(stream);
        std::string text(buffer, size);
        std::fclose(stream);
        std::free(buffer);
        buffer = nullptr;
        size = 0;
        stream = open_memstream(&buffer, &size);
        redirect_commands(stream, 0);
        return text;
    }
    FILE *stream = nullptr;
    char *buffer = nullptr;
    size_t size = 0;
};

#endif
