// Caps of the material interfaces' iso-surfaces over the outer faces of a
// block.
#ifndef KVX_PLOTS_MIR_CAPS_H
#define KVX_PLOTS_MIR_CAPS_H

// Caps: triangles (one normal each, batches of 170) over the parts of the
// outer faces where values >= level.  Structured blocks: the six faces
// that sides names (bit 2 axis for the low side of an axis, bit 2 axis + 1
// for its high side), normals into a right-handed block.  Ucd: faces of 3
// to 6 nodes of a face list (others passed over); -1 with a message for a
// node out of range.
constexpr int CAP_ALL_SIDES = 0x3f;
void cap_structured_block(const float *values, double level, const float *x, const float *y,
                          const float *z, int nx, int ny, int nz, int sides = CAP_ALL_SIDES);
void cap_structured_face(const float *values, double level, const float *x, const float *y,
                         const float *z, int na, int nb);
int cap_ucd_faces(const float *values, double level, const float *x, const float *y,
                  const float *z, int nnodes, const int *nodelist, const int *shapecnt,
                  const int *shapesize, int nshapes);
// The cap row of a face of n = 3..6 nodes and case code: vertex codes (2k
// + 1 node k, 2k + 2 the crossing from node k to k + 1), three per
// triangle, ended by 0; none for other n or codes.
const int *cap_case_row(int n, int code);

#endif
