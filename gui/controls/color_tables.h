// The colour tables the front end keeps for the engine: the seven
// built-ins, user tables and tables read from files, the "defct" text
// that (re)defines a table in the engine and the settings texts.
#ifndef KVX_GUI_COLOR_TABLES_H
#define KVX_GUI_COLOR_TABLES_H

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

struct ColorControlPoint {
    float position;
    float red, green, blue;
};

// Bits of ColorTableDef::changed: what the next "defct" carries.
enum { CT_COLORS = 1, CT_SMOOTH = 2, CT_EQUAL = 4, CT_RESET = 8 };

struct ColorTableDef {
    int kind = 0;  // 0 control points, 1 colours from a file, 2 a file not read yet
    int userDefined = 1;
    Widget button = nullptr;
    int changed = 0;
    int modified = 0;
    int smooth = 1;
    int equal = 0;
    int selected = 0;
    int count = 2;
    std::vector<ColorControlPoint> points{{0, 1, 0, 0}, {1, 0, 0, 1}};
    std::vector<unsigned char> fileColors;
};

struct ColorTableList {
    std::vector<std::string> names;
    std::vector<ColorTableDef> tables;
};

// The list with the seven built-ins only, and their names in list order.
enum { COLOR_TABLE_BUILTINS = 7 };
void colorTableBuiltins(ColorTableList *list);
const char *colorTableBuiltinName(int index);
// Index of a name (case ignored), -1 when none.
int colorTableFind(const ColorTableList &list, const char *name);
// Copies the table into the entry of that name, or appends one.
void colorTableStore(ColorTableList *list, const char *name, const ColorTableDef &table);
// Removes the entry of that name (case ignored), if any.
void colorTableRemove(ColorTableList *list, const char *name);
// The built-in's button label of a built-in name (exact), or null.
const char *colorTableLabel(const char *name);

// The "defct" line of a table (empty when nothing is to be sent); with
// all, a modified table without a pending reset is sent whole.  Clears
// changed.
std::string colorTableDefine(const char *name, ColorTableDef *table, int all);
// The settings value of key "table", and its reader.
std::string colorTableSetting(const char *name, const ColorTableDef &table);
void colorParseTable(ColorTableList *list, const char *value);

// Reads the last 768 bytes of a colour table file as 256 RGB triples;
// 0 with the error shown when the file cannot be used.
int colorReadFile(const char *path, std::vector<unsigned char> *colors);
// Writes 224 sampled RGB triples and the last one 32 times more (768
// bytes); 0 with the error shown when the file cannot be written.
int colorWriteFile(const char *path, const std::vector<unsigned char> &sampled);

#endif
