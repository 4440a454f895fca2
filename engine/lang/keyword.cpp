// The keyword table.
#include "engine/lang/keyword.h"

#include <cstring>

// Pairs the words of the command language with integer ids and finds a word from its id. The
// lookup walks the rows from the top to the closing null name, so where two rows share an id their
// order decides the answer: 18 gives block, not blocks, and 63 gives end, not quit. The table is
// constant and the lookup keeps no state, so calls need no set-up and no particular order.
const Keyword KeywordTab[] = {
    {"abs", 0}, {"addframe", 1}, {"alias", 2}, {"all", 4}, {"ambcoef", 5}, {"ambient", 6},
    {"animate", 7}, {"area", 8}, {"aslice", 9}, {"tickpair", 10}, {"axis2d", 11}, {"axis3d", 12},
    {"axlab2d", 13}, {"axlab3d", 14}, {"banner", 15}, {"black", 17}, {"block", 18}, {"blocks", 18},
    {"blue", 20}, {"bnd", 21}, {"both", 23}, {"boxcol", 24}, {"cache", 25}, {"capture", 26},
    {"cat", 27}, {"cell", 28}, {"clear", 31}, {"clipp", 32}, {"close", 33}, {"color", 34},
    {"colordef", 35}, {"colorname", 37}, {"cos", 39}, {"sin", 40}, {"tan", 41}, {"acos", 42},
    {"asin", 43}, {"atan", 44}, {"ct", 45}, {"ct", 45}, {"curl", 46}, {"cyan", 48}, {"dash", 49},
    {"db", 50}, {"defvar", 52}, {"delete", 53}, {"density", 54}, {"diffcoef", 55}, {"diffuse", 56},
    {"display", 57}, {"dist", 58}, {"distline", 59}, {"div", 60}, {"dot", 61}, {"dotdash", 62},
    {"end", 63}, {"quit", 63}, {"end_of_stdin", 64}, {"err", 65}, {"euler", 66}, {"eulera", 67},
    {"family", 69}, {"filename", 70}, {"foutput", 73}, {"fps", 74}, {"grad", 76}, {"green", 77},
    {"grey", 78}, {"gridax2d", 79}, {"gridax3d", 80}, {"gslice", 82}, {"help", 84}, {"history", 86},
    {"hjust", 87}, {"infinite", 89}, {"insel", 90}, {"iso", 93}, {"ix", 96}, {"iy", 97}, {"iz", 98},
    {"label", 101}, {"lc", 103}, {"legend", 104}, {"level", 105}, {"lightsrc", 107},
    {"listdb", 108}, {"list", 109}, {"ln", 110}, {"log", 111}, {"ls", 114}, {"lt", 116},
    {"mag", 117}, {"magenta", 118}, {"makereg", 119}, {"matcol", 121}, {"materials", 122},
    {"matsel", 123}, {"matspecies", 124}, {"maxsteps", 125}, {"mesh", 126}, {"method", 127},
    {"minmax", 128}, {"nlevels", 133}, {"none", 135}, {"numpoints", 136}, {"numvec", 138},
    {"open", 140}, {"orange", 141}, {"oslice", 142}, {"outwin", 145}, {"pc", 147}, {"pct", 148},
    {"pick", 152}, {"plot", 155}, {"point", 156}, {"pop", 158}, {"positional", 159}, {"poten", 160},
    {"printer", 161}, {"printwin", 162}, {"px", 164}, {"py", 165}, {"pz", 166}, {"rect", 168},
    {"red", 169}, {"reflectp", 172}, {"remap", 173}, {"replace", 174}, {"reset", 175},
    {"resrad", 176}, {"ribbon", 177}, {"rk2", 178}, {"rk2a", 179}, {"rk4", 180}, {"rk4a", 181},
    {"rootname", 183}, {"savewin", 187}, {"scale", 189}, {"set", 191}, {"setenv", 192},
    {"setframe", 193}, {"shaded", 194}, {"shadevar", 195}, {"sh", 196}, {"csh", 196}, {"show", 197},
    {"cd", 198}, {"pwd", 200}, {"simclose", 201}, {"simcont", 202}, {"simopen", 203},
    {"simpause", 204}, {"size", 205}, {"smat", 207}, {"solid", 208}, {"source", 209},
    {"speccoef", 210}, {"speccolor", 211}, {"specexp", 212}, {"specular", 213}, {"spin", 214},
    {"spinmode", 215}, {"spotlight", 216}, {"sqrt", 217}, {"step", 218}, {"stereo", 219},
    {"stream", 221}, {"surf", 222}, {"surfcol", 223}, {"tc", 224}, {"tht", 225}, {"tickax2d", 226},
    {"tickax3d", 227}, {"tickloc2d", 228}, {"tickloc3d", 229}, {"tickmajor", 230},
    {"tickminor", 231}, {"time", 232}, {"b", 233}, {"bl", 234}, {"bltr", 235}, {"c", 236},
    {"in", 238}, {"l", 239}, {"max", 240}, {"min", 241}, {"off", 242}, {"on", 243}, {"out", 244},
    {"outin", 245}, {"r", 246}, {"t", 247}, {"x", 249}, {"xmax", 250}, {"xmin", 251}, {"xy", 252},
    {"y", 255}, {"ymax", 256}, {"ymin", 257}, {"z", 259}, {"zmax", 260}, {"zmin", 261},
    {"topol", 262}, {"transcoef", 263}, {"type", 265}, {"unalias", 267}, {"var", 270}, {"vec", 271},
    {"vf", 273}, {"view", 274}, {"vp", 275}, {"violet", 276}, {"vjust", 277}, {"vplane", 278},
    {"wdata", 279}, {"white", 280}, {"windeicon", 281}, {"windel", 282}, {"wp", 283},
    {"winicon", 285}, {"winmode", 286}, {"winnew", 287}, {"winnum", 288}, {"winset", 289},
    {"winzoom", 291}, {"wire", 292}, {"wirecol", 293}, {"xoffset", 295}, {"xres", 296}, {"xx", 297},
    {"yellow", 302}, {"yoffset", 303}, {"yres", 304}, {"yy", 305}, {"zone", 306},
    {"zonesmooth", 307}, {"zz", 310},
    {nullptr, 0},
};

// KEYWORD_COUNT leaves out the closing entry, hence the + 1: 237 pairs make 238 rows. Adding or
// removing a row without changing the constant in the header stops the build.
static_assert(sizeof KeywordTab / sizeof KeywordTab[0] == KEYWORD_COUNT + 1,
              "KeywordTab holds its pairs and the closing entry");

// A linear search by id. Gaps in the ids are normal: KW_LS is 199, but the row named ls carries
// 114, so asking for 199 fails.
int keyword_name(int id, char *buffer) {
    // The walk ends on the null name and not on an id, because the closing entry's id 0 is also
    // the id of abs.
    for (const Keyword *k = KeywordTab; k->name; ++k) {
        if (k->id != id) continue;
        // strncpy pads a short name with zeros up to the full 15 bytes, so the buffer must have
        // its full size even for a name like x.
        std::strncpy(buffer, k->name, KEYWORD_NAME_MAX - 1);
        // strncpy writes no terminator when a name has 15 characters or more. The longest name in
        // the table, end_of_stdin, has 12, so at present nothing is cut.
        buffer[KEYWORD_NAME_MAX - 1] = '\0';
        return 0;
    }
    // Leaves a valid empty string for a caller that prints the buffer without checking the result.
    buffer[0] = '\0';
    return -1;
}
