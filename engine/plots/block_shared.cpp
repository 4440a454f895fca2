// The internal boundaries between blocks: segments and faces of one block
// that coincide with another block's, drawn for internal block plots.
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/plots/face_sets.h"
#include "engine/plots/kernels.h"
#include "engine/shell/messages.h"
#include "ruv/ruv.h"

namespace {

// Finds the segments or faces of one block that lie on another block's and draws them, always from
// the first record passed. Segments are compared pair by pair. Faces first go through face_starts,
// which checks the node lists and builds the offsets that later lookups rely on, and then through
// a FaceIndex over the second record, so that few pairs need a full comparison. The side functions
// probe only the start of each side and draw the whole side on one match. Bad records give -1
// before anything is drawn.
constexpr int SIDE_PROBE = 10;  // segments or faces of a side tried
constexpr int FACE_SET_VERTICES = 255;

// The comparison is strict and fails for NaN, so a point with a NaN coordinate coincides with
// nothing, not even itself.
bool close(float a, float b) { return std::fabs(a - b) < BLOCK_COINCIDE; }

bool points_coincide(const SegmentRecord *r, int p, const SegmentRecord *o, int q)
{
    // Depth counts only when both records have it: a record without z matches on x and y alone.
    return close(r->x[p], o->x[q]) && close(r->y[p], o->y[q]) &&
           (!r->z || !o->z || close(r->z[p], o->z[q]));
}

// Segment s owns points 2s and 2s + 1, so segment 3 is points 6 and 7. Both directions are tried,
// because two blocks may store the same boundary segment with its ends swapped.
bool segment_shared(const SegmentRecord *r, int s, const SegmentRecord *o)
{
    for (int t = 0; t < o->nsegments; t++) {
        const int a = 2 * s, b = 2 * t;
        if ((points_coincide(r, a, o, b) && points_coincide(r, a + 1, o, b + 1)) ||
            (points_coincide(r, a, o, b + 1) && points_coincide(r, a + 1, o, b)))
            return true;
    }
    return false;
}

void draw_segment(const SegmentRecord *r, int s)
{
    const float x[2] = {r->x[2 * s], r->x[2 * s + 1]}, y[2] = {r->y[2 * s], r->y[2 * s + 1]};
    if (r->z) {
        const float z[2] = {r->z[2 * s], r->z[2 * s + 1]};
        PPolyline3(2, x, y, z);
    } else {
        PPolyline(2, x, y);
    }
}

// Draws a segment of first at most once, however many segments of second lie on it, since
// segment_shared stops at its first match.
int shared_segments(const SegmentRecord *first, const SegmentRecord *second)
{
    for (int s = 0; s < first->nsegments; s++)
        if (segment_shared(first, s, second)) draw_segment(first, s);
    return 0;
}

// Start of each face in the record's node list; false (with a message)
// when a face names a node the record does not have.
bool face_starts(const FaceRecord *r, std::vector<long> &start)
{
    // Running offsets with one entry more than there are faces: sizes 3, 4, 3 give 0, 3, 7, 10.
    // The last entry is always where the next face begins, which is why start.back() serves as the
    // read position below.
    start.assign(1, 0);
    for (int f = 0; f < r->nfaces; f++) {
        if (r->face_size[f] < 0) {
            ErrorMsgf("Block faces: bad face size %d", r->face_size[f]);
            return false;
        }
        for (int k = 0; k < r->face_size[f]; k++) {
            const int n = r->nodelist[start.back() + k];
            // The functions below index x, y and z by these nodes without another check, so this
            // test must come before any of them runs.
            if (n < 0 || n >= r->nnodes) {
                ErrorMsgf("Block faces: node %d out of range", n);
                return false;
            }
        }
        start.push_back(start.back() + r->face_size[f]);
    }
    return true;
}

bool nodes_coincide(const FaceRecord *r, int p, const FaceRecord *o, int q)
{
    return close(r->x[p], o->x[q]) && close(r->y[p], o->y[q]) && close(r->z[p], o->z[q]);
}

// Faces match when they have the same node count and every node of g lies on some node of f.
// Starting node and winding do not matter, so two blocks may list a common face in opposite order.
// With n of 0 this would return true, but cell_of keeps empty faces from getting here.
bool faces_coincide(const FaceRecord *r, const std::vector<long> &rs, int f, const FaceRecord *o,
                    const std::vector<long> &os, int g)
{
    const int n = r->face_size[f];
    if (o->face_size[g] != n) return false;
    for (int k = 0; k < n; k++) {
        bool found = false;
        for (int c = 0; c < n && !found; c++)
            found = nodes_coincide(r, r->nodelist[rs[f] + c], o, o->nodelist[os[g] + k]);
        if (!found) return false;
    }
    return true;
}

// The faces of a record by the cell of their centre.  Coinciding faces
// have centres within the coincidence distance on every axis, so they lie
// in the same or a neighbouring cell: only those are compared, not every
// pair of faces of two blocks.
class FaceIndex {
public:
    FaceIndex(const FaceRecord *r, const std::vector<long> &starts)
    {
        for (int f = 0; f < r->nfaces; f++) {
            long long key[3];
            // Faces without a cell, those that are empty or have an unusable centre, are left out
            // and so can never be found.
            if (cell_of(r, starts, f, key)) cells_[hash(key)].push_back(f);
        }
    }
    // Faces of o coinciding with face f of r: true at the first.
    bool any(const FaceRecord *r, const std::vector<long> &rs, int f, const FaceRecord *o,
             const std::vector<long> &os) const
    {
        long long key[3];
        if (!cell_of(r, rs, f, key)) return false;
        for (long long dx = -1; dx <= 1; dx++)
            for (long long dy = -1; dy <= 1; dy++)
                for (long long dz = -1; dz <= 1; dz++) {
                    const long long near[3] = {key[0] + dx, key[1] + dy, key[2] + dz};
                    // Cells are looked up by hash alone, so two different cells may share a list.
                    // That costs extra comparisons but gives no false match, since faces_coincide
                    // still decides on the coordinates.
                    auto it = cells_.find(hash(near));
                    if (it == cells_.end()) continue;
                    for (int g : it->second)
                        if (faces_coincide(r, rs, f, o, os, g)) return true;
                }
        return false;
    }

private:
    // Centres less than BLOCK_COINCIDE apart are under half a cell apart, so their cell numbers
    // differ by at most one per axis. A cell smaller than the distance would break the search of
    // just the 27 cells around a face.
    static constexpr double CELL = 2.0 * BLOCK_COINCIDE;
    static bool cell_of(const FaceRecord *r, const std::vector<long> &starts, int f, long long *key)
    {
        const int n = r->face_size[f];
        if (n < 1) return false;
        double c[3] = {0, 0, 0};
        for (int k = 0; k < n; k++) {
            const int p = r->nodelist[starts[f] + k];
            c[0] += r->x[p], c[1] += r->y[p], c[2] += r->z[p];
        }
        for (int a = 0; a < 3; a++) {
            const double cell = std::floor(c[a] / n / CELL);
            // Written as a negated test so that NaN fails it too. The limit also keeps the cast to
            // long long defined and leaves room for the -1 and +1 steps in any().
            if (!(std::fabs(cell) < 1e18)) return false;   // no coinciding with NaN or huge values
            key[a] = static_cast<long long>(cell);
        }
        return true;
    }
    static unsigned long long hash(const long long *key)
    {
        unsigned long long h = 1469598103934665603ull;
        for (int a = 0; a < 3; a++) h = (h ^ static_cast<unsigned long long>(key[a])) * 1099511628211ull;
        return h;
    }
    std::unordered_map<unsigned long long, std::vector<int>> cells_;
};

bool face_shared(const FaceRecord *r, const std::vector<long> &rs, int f, const FaceRecord *o,
                 const std::vector<long> &os, const FaceIndex &index)
{
    return index.any(r, rs, f, o, os);
}

// A face of a record into the sets, which are sent before they would pass
// 255 vertices.
void add_face(FaceSets &sets, const FaceRecord *r, const std::vector<long> &rs, int f)
{
    // An empty face has no vertices to add, and returning here also keeps it from reaching
    // make_room and add.
    const int n = r->face_size[f];
    if (n < 1) return;
    std::vector<float> px(n), py(n), pz(n);
    const int *nd = r->nodelist + rs[f];
    for (int k = 0; k < n; k++) {
        px[k] = r->x[nd[k]];
        py[k] = r->y[nd[k]];
        pz[k] = r->z[nd[k]];
    }
    sets.make_room(n);
    sets.add(n, px.data(), py.data(), pz.data());
}

// Side k is the half-open range side_start[k] to side_start[k + 1], so the list needs nsides + 1
// entries. For two sides over 9 segments, 0, 4, 9 passes and gives 0 to 3 and 4 to 8. An empty
// side is allowed.
bool sides_ok(int nsides, const int *side_start, int count)
{
    for (int k = 0; k < nsides; k++)
        if (side_start[k] < 0 || side_start[k] > side_start[k + 1] || side_start[k + 1] > count)
            return false;
    return true;
}

}  // namespace

int block_shared_edges_ucd2(const SegmentRecord *first, const SegmentRecord *second)
{
    return shared_segments(first, second);
}

int block_shared_edges3(const SegmentRecord *first, const SegmentRecord *second)
{
    return shared_segments(first, second);
}

int block_shared_sides2(const SegmentRecord *quad, const SegmentRecord *other)
{
    if (!sides_ok(quad->nsides, quad->side_start, quad->nsegments)) {
        ErrorMsg("Block sides: bad side list");
        return -1;
    }
    for (int k = 0; k < quad->nsides; k++) {
        const int a = quad->side_start[k], b = quad->side_start[k + 1];
        bool shared = false;
        // A side from 20 to 50 is probed at 20 to 29 only; one match there draws all 30 segments.
        for (int s = a; s < b && s < a + SIDE_PROBE && !shared; s++)
            shared = segment_shared(quad, s, other);
        if (shared)
            for (int s = a; s < b; s++) draw_segment(quad, s);
    }
    return 0;
}

int block_shared_faces_ucd3(const FaceRecord *first, const FaceRecord *second)
{
    std::vector<long> fs, ss;
    // Both records are checked before the index is built, because its constructor already reads
    // coordinates through the node list.
    if (!face_starts(first, fs) || !face_starts(second, ss)) return -1;
    const FaceIndex index(second, ss);
    FaceSets out(FACE_SET_VERTICES);
    for (int f = 0; f < first->nfaces; f++)
        if (face_shared(first, fs, f, second, ss, index)) add_face(out, first, fs, f);
    // Sends the faces still waiting in the sets after the last add_face.
    out.send();
    return 0;
}

int block_shared_sides3(const FaceRecord *quad, const FaceRecord *other)
{
    std::vector<long> qs, os;
    if (!face_starts(quad, qs) || !face_starts(other, os)) return -1;
    if (!sides_ok(quad->nsides, quad->side_start, quad->nfaces)) {
        ErrorMsg("Block sides: bad side list");
        return -1;
    }
    const FaceIndex index(other, os);
    FaceSets out(FACE_SET_VERTICES);
    for (int k = 0; k < quad->nsides; k++) {
        const int a = quad->side_start[k], b = quad->side_start[k + 1];
        bool shared = false;
        for (int f = a; f < b && f < a + SIDE_PROBE && !shared; f++)
            shared = face_shared(quad, qs, f, other, os, index);
        if (shared)
            for (int f = a; f < b; f++) add_face(out, quad, qs, f);
    }
    out.send();
    return 0;
}

// Searches from up to but not including to, clipped to the faces that exist, and draws nothing. A
// result of -1 means either no shared face or a bad record; only the latter leaves a message.
int block_first_shared_face(const FaceRecord *first, int from, int to, const FaceRecord *second)
{
    std::vector<long> fs, ss;
    if (!face_starts(first, fs) || !face_starts(second, ss)) return -1;
    const FaceIndex index(second, ss);
    for (int f = from < 0 ? 0 : from; f < to && f < first->nfaces; f++)
        if (face_shared(first, fs, f, second, ss, index)) return f;
    return -1;
}
