// The block selection window: for each engine window, the set of active
// block numbers as ranges, changed by typed numbers and ranges and sent as
// "blocks".  The ranges are always the maximal runs of the active set:
// ascending, disjoint and not touching.
#ifndef KVX_GUI_BLOCK_SELECT_H
#define KVX_GUI_BLOCK_SELECT_H

#include <string>
#include <vector>

struct BlockRange {
    int first, last;  // inclusive
};

struct BlockSelection {
    int first = 1;  // the data's first block number
    int count = 0;  // 0: the data has no blocks
    std::vector<BlockRange> ranges;
    bool operator==(const BlockSelection &o) const;
};

// Turns the blocks a..b on or off, keeping the ranges maximal runs.
void block_turn(BlockSelection &s, int a, int b, bool on);
void block_turn_all(BlockSelection &s, bool on);
// Reads a typed text ("1-5, 7, 10") and turns each token on or off; the
// first bad token is reported with its message and ends the reading.
// Returns false then.
bool blockParseRanges(const char *text, BlockSelection &s, bool on);
// The command line for a selection ("" when the data has no blocks).
std::string block_command(const BlockSelection &s);
// The selection adapted to new data of n blocks numbered from f.
void block_adapt(BlockSelection &s, int n, int f);
// The list items ("3", "5-9") and the range label.
std::vector<std::string> block_list_items(const BlockSelection &s);
std::string block_range_label(const BlockSelection &s);

BlockSelection &block_current();
void block_reset_window();

void blockInit();
void blockReadConfig();
void blockWriteConfig();
void blockShow();
void blockApply();
void blockSendCommand();
void blockSetBlocks(int count, int origin);
int blockGetCount();
bool block_window_built();
void blockSetAttributes(void *record);
void *blockNewAttributes();
void *blockCopyAttributes(const void *record);
void blockFreeAttributes(void *record);

#endif
