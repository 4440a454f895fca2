// The control points of a spectrum bar and the sampling of its colour
// table: the model the bar widget draws and the colour table window
// saves.  No widget state, no drawing.
#ifndef KVX_GUI_SPECTRUM_POINTS_H
#define KVX_GUI_SPECTRUM_POINTS_H

#include <cstdint>
#include <vector>

struct SpectrumPoint {
    int32_t rank;    // stacking order; count - 1 is the selected point
    float position;  // 0 .. 1 along the bar
    float red, green, blue;  // 0 .. 1
};

struct SpectrumPointList {
    int32_t pointsMode = 1;  // 1 control points, 0 colours set directly
    int32_t count = 0;
    int32_t capacity = 0;    // a multiple of 5
    int32_t colorCount = 0;
    std::vector<SpectrumPoint> points;  // capacity entries, count in use
    std::vector<float> colors;          // colorCount RGB triples
};

// A copy of n > 1 given points, else black at 0 (selected) and white at 1.
void spectrumListInit(SpectrumPointList *list, int n, const SpectrumPoint *points);
void spectrumListFree(SpectrumPointList *list);
// Appends the point as the selected one, then sorts.
void spectrumListAdd(SpectrumPointList *list, SpectrumPoint point);
// Index of the point of rank r; count when none (0 for an empty list).
int spectrumListFindRank(const SpectrumPointList *list, int rank);
// Removes the selected point when three or more remain.
void spectrumListRemoveSelected(SpectrumPointList *list);
// The point within 0.6 x width of the position, tried from the selected
// point down, made the selected one; -1 when none or when equal is set.
int spectrumListPick(SpectrumPointList *list, float position, float width, int equal);
int spectrumPointCompare(const SpectrumPoint &a, const SpectrumPoint &b);
// Sorts by position, equal positions by rank.
void spectrumListSort(SpectrumPointList *list);
// n >= 2 colours as 3n bytes; empty when n < 2 or fewer than two points
// (directly set colours: none of them).
std::vector<unsigned char> spectrumListSample(const SpectrumPointList &list, int n, int smooth, int equal);
// Directly set colours from RGB byte triples; pointsMode becomes 0.
void spectrumListSetColors(SpectrumPointList *list, const unsigned char *bytes, int n);

#endif
