/*
 * The stroke font: every character drawn with a few polylines on a grid of
 * 5 columns (x 0..4, in fifths of a cell) and 10 rows (y -2..7, in
 * sevenths of the height: 7 above the baseline, 2 below for descenders).
 *
 * A glyph is written as strokes separated by '|', each stroke a list of
 * points "xy": x a digit 0..4, y a digit 0..7 or 'a' (-1) or 'b' (-2).
 * Codes 1..31 and 127 are marker and mathematical symbols; 0 and the space
 * have no strokes and only advance.
 */
#include "ruv/ruv.h"

#include <vector>

namespace {

const char *const GLYPHS[128] = {
    /* 0 */ "",
    /* 1 small square */ "12 32 34 14 12",
    /* 2 plus */ "21 25|03 43",
    /* 3 asterisk */ "21 25|03 43|12 34|14 32",
    /* 4 circle */ "12 03 04 15 35 44 43 32 12",
    /* 5 cross */ "02 46|06 42",
    /* 6 square */ "02 42 46 06 02",
    /* 7 triangle up */ "02 42 26 02",
    /* 8 triangle down */ "06 46 22 06",
    /* 9 diamond */ "22 04 26 44 22",
    /* 10 star */ "10 27 40 05 45 10",
    /* 11 hourglass */ "02 42 06 46 02",
    /* 12 bowtie */ "02 06 42 46 02",
    /* 13 arrow up */ "20 27|05 27 45",
    /* 14 arrow down */ "27 20|02 20 42",
    /* 15 arrow left */ "03 43|25 03 21",
    /* 16 arrow right */ "03 43|25 43 21",
    /* 17 double bar */ "17 10|37 30",
    /* 18 crossed square */ "02 42 46 06 02 46|06 42",
    /* 19 circle with bar */ "12 03 04 15 35 44 43 32 12|22 25",
    /* 20 triangle right */ "01 43 05 01",
    /* 21 triangle left */ "41 03 45 41",
    /* 22 degree */ "16 17 27 26 16",
    /* 23 plus-minus */ "22 26|04 44|01 41",
    /* 24 small cross */ "13 35|15 33",
    /* 25 less or equal */ "46 14 42|00 40",
    /* 26 greater or equal */ "06 34 02|00 40",
    /* 27 not equal */ "04 44|02 42|11 35",
    /* 28 arrow up-right */ "11 45|25 45 42",
    /* 29 I-beam */ "03 43|02 04|42 44",
    /* 30 square root */ "03 13 20 37 47",
    /* 31 sigma */ "47 07 23 00 40",
    /* 32 space */ "",
    /* ! */ "27 23|21 20",
    /* " */ "17 15|37 35",
    /* # */ "17 10|37 30|05 45|02 42",
    /* $ */ "45 36 16 05 14 34 43 32 12 01|27 20",
    /* % */ "00 47|06 07 17 16 06|31 30 40 41 31",
    /* & */ "40 05 06 17 27 36 35 02 01 10 20 42",
    /* ' */ "27 25",
    /* ( */ "37 16 11 30",
    /* ) */ "17 36 31 10",
    /* * */ "22 26|03 45|05 43",
    /* + */ "21 25|03 43",
    /* , */ "21 20 1a",
    /* - */ "03 43",
    /* . */ "20 21",
    /* / */ "00 47",
    /* 0 */ "10 01 06 17 37 46 41 30 10|02 45",
    /* 1 */ "16 27 20|10 30",
    /* 2 */ "06 17 37 46 45 00 40",
    /* 3 */ "06 17 37 46 45 34 24|34 43 41 30 10 01",
    /* 4 */ "30 37 02 42",
    /* 5 */ "47 07 04 34 43 41 30 10 01",
    /* 6 */ "46 37 17 06 01 10 30 41 43 34 04",
    /* 7 */ "07 47 23 20",
    /* 8 */ "17 06 05 14 34 45 46 37 17|14 03 01 10 30 41 43 34",
    /* 9 */ "43 13 04 06 17 37 46 41 30 10 01",
    /* : */ "25 24|22 21",
    /* ; */ "25 24|22 21 1a",
    /* < */ "36 03 30",
    /* = */ "04 44|02 42",
    /* > */ "16 43 10",
    /* ? */ "06 17 37 46 45 24 23|21 20",
    /* @ */ "32 23 12 21 32 44 36 16 05 01 10 40",
    /* A */ "43 03|00 06 17 37 46 40",
    /* B */ "00 07 37 46 45 34 04|34 43 41 30 00",
    /* C */ "46 37 17 06 01 10 30 41",
    /* D */ "00 07 37 46 41 30 00",
    /* E */ "40 00 07 47|04 34",
    /* F */ "00 07 47|04 34",
    /* G */ "46 37 17 06 01 10 30 41 43 23",
    /* H */ "00 07|40 47|04 44",
    /* I */ "10 30|20 27|17 37",
    /* J */ "27 47 41 30 10 01",
    /* K */ "00 07|47 03|14 40",
    /* L */ "07 00 40",
    /* M */ "00 07 24 47 40",
    /* N */ "00 07 40 47",
    /* O */ "10 01 06 17 37 46 41 30 10",
    /* P */ "00 07 37 46 45 34 04",
    /* Q */ "30 10 01 06 17 37 46 41 30|22 40",
    /* R */ "00 07 37 46 45 34 04|24 40",
    /* S */ "46 37 17 06 05 14 34 43 41 30 10 01",
    /* T */ "07 47|27 20",
    /* U */ "07 01 10 30 41 47",
    /* V */ "07 02 20 42 47",
    /* W */ "07 00 23 40 47",
    /* X */ "00 47|07 40",
    /* Y */ "07 24 47|24 20",
    /* Z */ "07 47 00 40",
    /* [ */ "37 17 10 30",
    /* \ */ "07 40",
    /* ] */ "17 37 30 10",
    /* ^ */ "05 27 45",
    /* _ */ "0a 4a",
    /* ` */ "17 35",
    /* a */ "15 35 44 40|43 13 02 01 10 30 41",
    /* b */ "07 00|04 15 35 44 41 30 10 01",
    /* c */ "44 35 15 04 01 10 30 41",
    /* d */ "47 40|44 35 15 04 01 10 30 41",
    /* e */ "02 42 44 35 15 04 01 10 30 41",
    /* f */ "10 16 27 37 46|05 35",
    /* g */ "45 4a 3b 1b 0a|44 35 15 04 02 11 31 42",
    /* h */ "07 00|04 15 35 44 40",
    /* i */ "25 20|27 26",
    /* j */ "35 3a 2b 1b 0a|37 36",
    /* k */ "07 00|35 02|13 40",
    /* l */ "17 27 20|10 30",
    /* m */ "00 05|04 15 24 20|24 35 44 40",
    /* n */ "00 05|04 15 35 44 40",
    /* o */ "41 30 10 01 04 15 35 44 41",
    /* p */ "05 0b|04 15 35 44 42 31 11 02",
    /* q */ "45 4b|44 35 15 04 02 11 31 42",
    /* r */ "00 05|03 25 35 44",
    /* s */ "44 35 15 04 13 33 42 41 30 10 01",
    /* t */ "17 11 20 30 41|05 35",
    /* u */ "05 01 10 30 41|45 40",
    /* v */ "05 20 45",
    /* w */ "05 10 23 30 45",
    /* x */ "00 45|05 40",
    /* y */ "05 01 10 30 41|45 4a 3b 1b 0a",
    /* z */ "05 45 00 40",
    /* { */ "37 27 16 14 03 12 11 20 30",
    /* | */ "2b 27",
    /* } */ "17 27 36 34 43 32 31 20 10",
    /* ~ */ "04 15 24 33 44",
    /* 127 crossed box */ "00 40 47 07 00 47|07 40",
};

struct Tables {
    std::vector<int> char_start;
    std::vector<int> stroke_start;
    std::vector<float> x, y;
    RuvStrokeFont font;
};

int row_of(char c)
{
    if (c == 'a')
        return -1;
    if (c == 'b')
        return -2;
    return c - '0';
}

Tables build()
{
    Tables t;
    for (int c = 0; c < 128; c++) {
        t.char_start.push_back(static_cast<int>(t.stroke_start.size()));
        const char *g = GLYPHS[c];
        bool in_stroke = false;
        for (const char *p = g; *p;) {
            if (*p == ' ') {
                p++;
                continue;
            }
            if (*p == '|') {
                in_stroke = false;
                p++;
                continue;
            }
            if (!in_stroke) {
                t.stroke_start.push_back(static_cast<int>(t.x.size()));
                in_stroke = true;
            }
            t.x.push_back((p[0] - '0') / 5.0f);
            t.y.push_back(row_of(p[1]) / 7.0f);
            p += 2;
        }
    }
    t.char_start.push_back(static_cast<int>(t.stroke_start.size()));
    t.font.strokes = static_cast<int>(t.stroke_start.size());
    t.stroke_start.push_back(static_cast<int>(t.x.size()));
    t.font.points = static_cast<int>(t.x.size());
    t.font.char_start = t.char_start.data();
    t.font.stroke_start = t.stroke_start.data();
    t.font.x = t.x.data();
    t.font.y = t.y.data();
    return t;
}

}  // namespace

const RuvStrokeFont &ruv_stroke_font(void)
{
    static const Tables tables = build();
    return tables.font;
}
