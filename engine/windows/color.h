// Colours: named colours of each window, the colour tables and their
// points, palettes read from files, and the user colours shared by all
// windows.
#ifndef KVX_ENGINE_WINDOWS_COLOR_H
#define KVX_ENGINE_WINDOWS_COLOR_H

#include <string>
#include <vector>

constexpr int USER_COLORS = 30;
constexpr int TABLE_COLOR_START = 32;    // first palette index of the colour table

struct ColorTable {
    std::string name;
    unsigned char smooth, equal, reverse, predefined;
    int count;
    std::vector<float> points;  // 4 per point (position, r, g, b), then one zero entry
    ColorTable *next;
};

// Colours.
int GetDefaultColorIndex(int item, const int *colors, int count, int default_color);
// The colour item of material number m: m - 1, with the lowest int (whose
// m - 1 no int holds) sharing the item of the number above it.
inline int MaterialColorItem(int m) { return m > -2147483647 - 1 ? m - 1 : m; }
int GetNumTableColors();
void ColorNameInitAll();
void ColorSymInit();
void ColorFreeAll();
int ColorNameFind(int slot, const char *name);
int ColorNameToIndex(int slot, const char *name);
int ColorNameToRGB(int slot, const char *name, float *r, float *g, float *b);
int ColorNameAdd(int slot, int index, const char *name);
int colordef(int slot, int n, float red, float green, float blue, float scale);
int LookupXColorName(const char *name, int rgb[3]);
ColorTable *ColorTableFind(const char *name);
int ColorTableExists(const char *name);
int ColorTableDefine(const char *name, const char *copy_from, const float *points, int count,
                     int smooth, int equal, int reset, int reverse);
void ColorTableSortPoints(float *points, int count);
void BuildPredefinedColorTables(const char *name);
void InterpolateColorTable(const ColorTable *table, float *r, float *g, float *b, int n);
int ReadPaletteFile(const char *path, float *r, float *g, float *b, int n);
void FillPalette(const char *name, float *r, float *g, float *b);
int SetWindowColorTable(int slot);
int LoadColorTable(int slot, const char *name);
int ResetColorTable(int slot);
int CopyPalette(int from, int to);
void ShowColors();
void ShowColorTables();
const float *GetUserColor(int entry);   // entries 0..31 of the shared table

#endif
