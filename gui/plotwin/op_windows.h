// The orthogonal slice, reflect, segment and material selection operator
// windows: their records and the functions other parts of the front end
// call.
#ifndef KVX_GUI_OP_WINDOWS_H
#define KVX_GUI_OP_WINDOWS_H

#include "gui/shell/plot_list.h"

#include <X11/Intrinsic.h>

#include <string>

// ---- orthogonal slice ----
struct OsliceAttributes {
    int axis;  // 0 X, 1 Y, 2 Z
    int mode;  // 0 percent, 1 coordinate, 2 zone
    int percent;
    double coordinate;  // as the user typed it
    int zonemode;  // 0 logical index, 1 zone number
    int nindex;    // 1 one index, 2 or 3 an i, j, k triple
    int index[3];
    int zone;
    int usegroup;
    int group;
    int useblock;
    int block;
};
void osliceInit();
void osliceShow();
void osliceApply();
void osliceReadConfig();
void osliceLoadConfig();
void osliceWriteConfig();
void osliceSetAttributes(void *record);
void osliceFormatOperator(OperatorNode *node);
void *osliceNewAttributes();
void *osliceNewCurrentAttributes();
void *osliceCopyAttributes(const void *record);
void osliceCopyRecord(void *source, void *destination);
extern int oslice_made;
OsliceAttributes &oslice_current();
OsliceAttributes &oslice_default();
void oslice_reset_window();
// The percent scroll bar (0..169) and the index text's numbers.
int oslice_percent_position(int percent);
int oslice_position_percent(int position);
void oslice_parse_index(const char *text, OsliceAttributes *r);
// The numbers in an index text (at most its first 39 characters; blanks
// and commas separate them).
int oslice_count_tokens(const char *text);

// ---- reflect plot ----
struct ReflectpAttributes {
    // One flag per octant: ppp npp nnp pnp ppn npn pnn nnn (the signs of
    // x, y and z).
    unsigned char flags[8];
};
void reflectpInit();
void reflectpShow();
void reflectpApply();
void reflectpReadConfig();
void reflectpLoadConfig();
void reflectpWriteConfig();
void reflectpSetAttributes(void *record);
void reflectpFormatOperator(OperatorNode *node);
void *reflectpNewAttributes();
void *reflectpNewCurrentAttributes();
void *reflectpCopyAttributes(const void *record);
void reflectpCopyRecord(void *source, void *destination);
extern int reflectp_made;
ReflectpAttributes &reflectp_current();
ReflectpAttributes &reflectp_default();
void reflectp_reset_window();

// ---- segment ----
struct SegmentAttributes {
    int layer;
    int zonemode;  // 0 zone number, 1 logical index, 2 the picked zone
    int zonenum;
    int blocknum;
    int useblocks;
    int index[3];
    int groupnum;
    int usegroups;
    char name[84];  // the defined variable this operator heads
};
void segmentInit();
void segmentShow();
void segmentApply();
int segmentValidate();
void segmentReadConfig();
void segmentLoadConfig();
void segmentWriteConfig();
void segmentSetAttributes(void *record);
void segmentFormatOperator(OperatorNode *node);
void *segmentNewAttributes();
void *segmentNewCurrentAttributes();
void *segmentCopyAttributes(const void *record);
void segmentCopyRecord(void *source, void *destination);
extern int segment_made;
SegmentAttributes &segment_current();
SegmentAttributes &segment_default();
void segment_reset_window();

// ---- material selection ----
// A selection over the materials of one set of data.  The record owns its
// arrays (malloc'd); a zeroed record is an empty set.
constexpr int MATSEL_MATERIAL_LIMIT = 2048;
struct MaterialSet {
    int count;                // 0 .. MATSEL_MATERIAL_LIMIT
    unsigned char *selected;  // count flags, 1 selected
    int *matnos;              // count material numbers, in the data's order
};
MaterialSet *materialSetNew();
void materialSetEmpty(MaterialSet *set);
void materialSetFree(MaterialSet *set);
void materialSetCopy(const MaterialSet *source, MaterialSet *destination);
void materialSetFill(MaterialSet *set, int n, const unsigned char *flags, const int *numbers);
void materialSetMerge(const MaterialSet *source, MaterialSet *destination);
bool materialSetEqual(const MaterialSet *a, const MaterialSet *b);
int materialSetCountSelected(const MaterialSet *set);
// The number at a position, -1 at or beyond the count.
int materialSetNumber(const MaterialSet *set, int position);
int materialSetFind(const int *numbers, int count, int number);
// The list of the operator text: runs of selected positions whose numbers
// climb by one, " 1:3,5".  Returns whether anything was written.
bool materialSetListText(const MaterialSet *set, std::string &text);

void matselInit(Widget top);
void matselShow();
void matselApply();
void matselReadConfig();
void matselWriteConfig();
void matselSetAttributes(void *record);
void matselFormatOperator(OperatorNode *node);
void *matselNewAttributes();
void *matselNewCurrentAttributes();
void *matselCopyAttributes(const void *record);
void matselFreeAttributes(void *record);
void matselSetMaterials(int count, const int *numbers);
void matselSetSelectedMaterials(int count, const unsigned char *flags);
void matselCopyWindowSelection(int from, int to);
extern int matsel_made;
// The selection the toggles show, and a window's stored selection.
MaterialSet &matsel_current();
MaterialSet &matsel_stored(int window);
void matsel_reset_window();

#endif
