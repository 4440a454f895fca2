// The widget set's Xft text drawings, counted as the Xft library makes and
// frees them: a program linking this finds its two entry points here first.
#ifndef KVX_TESTS_SUPPORT_TEXT_DRAWINGS_H
#define KVX_TESTS_SUPPORT_TEXT_DRAWINGS_H

namespace kvxtest {

// Drawings made and not yet freed.
int live_text_drawings();

}  // namespace kvxtest

#endif
