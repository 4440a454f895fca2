// Picks: the value of a window's pick variable at a point.  A 2-D window
// locates the zone under the world point in every block; a 3-D window
// finds the drawn surface under the cursor in the depth buffer and reports
// the zone nearest to it.  Each pick writes its report, draws its letter
// into the window's pick plot and, in 3-D, records the zone for the
// segment operator.
#ifndef KVX_ENGINE_CURVES_PICK_H
#define KVX_ENGINE_CURVES_PICK_H

#include <string>

// The zone of a 3-D pick, 0 after a 2-D pick or when no pick data can be
// read, -1 on failure.  (wx, wy): the world point of a 2-D window, in the
// data's axes (a typed point the double it was typed); (sx, sy): the
// position in the window, 0..1.
int Do3dQuery(int window, double wx, double wy, float sx, float sy, void *screen_out);
// While one is held, the picks made report a 2-D world point as the
// double it was typed (the pickpt command): the fewest digits that read
// back as that double.  Clicked points are reported with the digits that
// tell the window's point apart.
struct TypedPickPoint {
    TypedPickPoint();
    ~TypedPickPoint();
    TypedPickPoint(const TypedPickPoint &) = delete;
    TypedPickPoint &operator=(const TypedPickPoint &) = delete;
};
// Reads the window's pick data: 1 when it is 3-D and the window has no
// slice, else 0 (also on failure).
int Query(int window);
void FreePickData(int window);
void DeletePickPlots(int window);
void RecordPickedZone(int window, int zone, int block);
// The report of the last pick, as it was written.
const std::string &LastPickText();
// The letter the next pick draws; the next letter after c.
char NextPickLetter(char c);
void ResetPickLetter();

#endif
