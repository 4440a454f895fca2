// Names in the user's character set through the whole front end, under a
// UTF-8 locale: a name with "é" that the engine prints is drawn as "é" in
// the output window, and "é" typed key by key into the save window's name
// is drawn so and sent to the engine in UTF-8.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui/controls/output_windows.h"
#include "gui/shell/korvex.h"
#include "gui/shell/main_window.h"
#include "gui/shell/send_queue.h"
#include "gui/shell/text_windows.h"
#include "tests/gui/gui_test_util.h"

namespace utf8_names {

// The user's locale of this program and of the programs it starts.
const bool utf8_locale = ::setenv("LC_ALL", "C.UTF-8", 1) == 0;

using ::testing::ExitedWithCode;

Widget named(const char *name) { return XtNameToWidget(korvex_top_level, (std::string("*") + name).c_str()); }

// Ends the front end's run with the status when the condition fails,
// saying why on standard error.
void need(bool ok, int status, const std::string &why) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(status);
}

std::string widget_string(Widget w) {
    char *t = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}


// The character set of a text widget's font, from its name's last two
// fields ("ISO8859-1"), as iconv names it.
std::string font_charset(Widget w) {
    XmRenderTable table = nullptr;
    XtVaGetValues(w, XmNrenderTable, &table, nullptr);
    if (!table) return "";
    XmStringTag *tags = nullptr;
    int ntags = XmRenderTableGetTags(table, &tags);
    std::string charset;
    if (ntags > 0) {
        XmRendition r = XmRenderTableGetRendition(table, tags[0]);
        XtPointer value = nullptr;
        XmFontType type = XmFONT_IS_FONT;
        Arg args[2];
        XtSetArg(args[0], XmNfont, &value);
        XtSetArg(args[1], XmNfontType, &type);
        XmRenditionRetrieve(r, args, 2);
        XFontStruct *font = nullptr;
        if (type == XmFONT_IS_FONT) font = static_cast<XFontStruct *>(value);
        unsigned long atom = 0;
        if (font && XGetFontProperty(font, XA_FONT, &atom)) {
            char *name = XGetAtomName(XtDisplay(w), static_cast<Atom>(atom));
            std::string xlfd = name ? name : "";
            XFree(name);
            std::size_t dash = xlfd.rfind('-');
            std::size_t before = dash == std::string::npos ? dash : xlfd.rfind('-', dash - 1);
            if (before != std::string::npos) charset = xlfd.substr(before + 1);
        }
        XmRenditionFree(r);
    }
    for (int i = 0; i < ntags; i++) XtFree(tags[i]);
    XtFree(reinterpret_cast<char *>(tags));
    return charset;
}

// Bytes of one character set as UTF-8 ("" when iconv cannot).
std::string as_utf8(const std::string &bytes, const std::string &charset) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    std::string out(bytes.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(bytes.data()), *op = &out[0];
    std::size_t il = bytes.size(), ol = out.size();
    const bool ok = iconv(cd, &in, &il, &op, &ol) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    return ok ? out.substr(0, out.size() - ol) : "";
}

// The text a widget draws, read in its font's character set, as UTF-8.
std::string drawn_text(Widget w) { return as_utf8(widget_string(w), font_charset(w)); }

// Types a Latin-1 character as the keyboard would: a key code that gives
// its key symbol (one is given it when the display has none), through the
// field's own self-insert action.
void type_key(Widget w, unsigned char c) {
    Display *d = XtDisplay(w);
    KeySym symbol = c;
    KeyCode code = XKeysymToKeycode(d, symbol);
    if (!code) {
        int low = 0, high = 0, per = 0;
        XDisplayKeycodes(d, &low, &high);
        KeySym *map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &per);
        for (int k = high; k >= low && !code; --k) {
            bool free = true;
            for (int i = 0; i < per; ++i) free = free && map[(k - low) * per + i] == NoSymbol;
            if (free) code = static_cast<KeyCode>(k);
        }
        XFree(map);
        need(code != 0, 40, "no free key code");
        XChangeKeyboardMapping(d, code, 1, &symbol, 1);
        XSync(d, False);
        XMappingEvent m{};
        m.type = MappingNotify;
        m.display = d;
        m.request = MappingKeyboard;
        m.first_keycode = code;
        m.count = 1;
        XRefreshKeyboardMapping(&m);
    }
    XEvent e{};
    e.xkey.type = KeyPress;
    e.xkey.display = d;
    e.xkey.window = XtWindow(w);
    e.xkey.root = DefaultRootWindow(d);
    e.xkey.same_screen = True;
    e.xkey.keycode = code;
    XtCallActionProc(w, "self-insert", &e, nullptr, 0);
}

const char NAME_SAID[] = "Opened my data \xc3\xa9.brek";  // "é" in UTF-8

void show_and_type_utf8(XtAppContext) {
    wait_engine_idle();
    need(utf8_locale && std::string(getenv("LC_ALL")) == "C.UTF-8", 30, "not under C.UTF-8");
    // The engine's line, shown in the output window as it reads.
    outputShow();
    Widget output = named("outputText");
    need(output != nullptr, 31, "no output text");
    const std::string drawn = drawn_text(output);
    need(drawn.find(NAME_SAID) != std::string::npos, 32,
         "the output window draws [" + drawn + "] in " + font_charset(output) + " from [" + widget_string(output) + "]");
    // The save window's name typed key by key: "é" reaches the engine in
    // UTF-8, and the field still draws it.
    saveShow();
    Widget name = named("saveNameText");
    need(name != nullptr, 33, "no save name field");
    XmTextFieldSetString(name, const_cast<char *>(""));
    for (unsigned char c : std::string("caf\xe9")) type_key(name, c);
    need(drawn_text(name) == "caf\xc3\xa9", 34, "the field draws [" + drawn_text(name) + "]");
    Widget apply = named("saveApplyButton");
    need(apply != nullptr, 35, "no Apply");
    XtCallCallbacks(apply, XmNactivateCallback, nullptr);
    wait_engine_idle();
    need(drawn_text(name) == "caf\xc3\xa9", 36, "after Apply the field draws [" + drawn_text(name) + "]");
    exit_cleanup();
}

TEST(Utf8, OutputAndSaveWindowsShowAndSendUtf8) {
    FakeEngine fake(std::string("say ") + NAME_SAID + "\\n\nserve\n");
    EXPECT_EXIT(run_front_end(fake.dir, fake_engine_path(), {}, show_and_type_utf8), ExitedWithCode(0), "^$");
    bool sent = false;
    for (const std::string &l : fake.received()) {
        EXPECT_EQ(l.find("caf\xe9"), std::string::npos) << "a Latin-1 byte sent: " << l;
        sent = sent || l.find("savewin filename=\"caf\xc3\xa9\"") != std::string::npos;
    }
    EXPECT_TRUE(sent) << "the name in UTF-8";
}

}  // namespace utf8_names
