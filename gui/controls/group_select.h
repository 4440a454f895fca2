// The group selection window: for each engine window, one selected flag
// per group of the data, shown as a grid of toggles and sent as "groups".
#ifndef KVX_GUI_GROUP_SELECT_H
#define KVX_GUI_GROUP_SELECT_H

#include <string>
#include <vector>

struct GroupSelection {
    int first = 1;  // the data's first group number
    int count = 0;  // 0: the data has no groups
    std::vector<unsigned char> selected;  // count flags
    bool operator==(const GroupSelection &o) const;
};

// The command line: runs of one ("%d"), two ("%d,%d") or more ("%d:%d")
// groups, or "groups all" when every group is selected.
std::string group_command(const GroupSelection &s);

GroupSelection &group_current();
bool group_window_built();
void group_reset_window();

void groupInit();
void groupReadConfig();
void groupWriteConfig();
void groupShow();
void groupApply();
void groupSendCommand();
void groupSetGroups(int count, int origin);
int groupGetCount();
void groupSetAttributes(void *record);
void *groupNewAttributes();
void *groupCopyAttributes(const void *record);
void groupFreeAttributes(void *record);

#endif
