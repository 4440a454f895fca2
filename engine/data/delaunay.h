// Two-dimensional Delaunay triangulation of a set of samples.
//
// A caller creates a problem, adds samples (its own index and an x, y
// position each), triangulates, reads the triangles back as triples of
// sample indexes, and frees the problem:
//
//     DelaunayProblem *pb = delaunay_newProblem();
//     for (i = 0; i < n; i++) delaunay_addSample(pb, i, x[i], y[i]);
//     if (!delaunay_triangulate(pb)) ...        out of memory
//     if (delaunay_message(pb)) ...             no triangles: tell the user why
//     for (i = 0; delaunay_note(pb, i); i++) ... samples left out: tell the user
//     const DelaunayFacet *f = nullptr;
//     while ((f = delaunay_nextTriangle(pb, f, &a, &b, &c))) ...
//     delaunay_freeProblem(pb);
//
// What the triangulation makes of its input:
// - Samples at exactly the same position (after the scaling below) become
//   one point; the sample added first at that position is the one the
//   triangles name, the others are left out and counted.
// - Samples with a NaN or infinite coordinate are left out and counted.
// - Fewer than three distinct positions, or all of them exactly on one
//   line, give no triangles. However thin, a set that is not exactly on one
//   line is triangulated.
// - Otherwise every distinct position is a vertex, the triangles cover the
//   convex hull exactly, run counter-clockwise, and no position lies
//   strictly inside the circumcircle of any triangle. Where four or more
//   positions are cocircular any one of the valid answers is given.
// - Coordinates are scaled by a power of two (exact) before the geometry
//   is computed; a coordinate smaller than 2^-150 times the largest one
//   counts as 0 (so that no exact test underflows), and a sample that this
//   puts at an earlier sample's position is merged with it and counted. All
//   orientation and circle tests are exact.
//
// Problems share no state: several can be alive and used in turn.
#pragma once

struct DelaunayProblem;  // samples, their points and the triangles
struct DelaunaySample;   // one sample as added
struct DelaunayPoint;    // one distinct position kept by the triangulation
struct DelaunayFacet;    // one triangle

// The outcome of the last delaunay_triangulate of a problem.
enum DelaunayStatus {
    DELAUNAY_OK = 0,           // triangles made (possibly with samples left out)
    DELAUNAY_NOT_TRIANGULATED, // delaunay_triangulate has not run
    DELAUNAY_TOO_FEW,          // fewer than three distinct positions
    DELAUNAY_COLLINEAR,        // all positions on one line
    DELAUNAY_NO_MEMORY,        // memory ran out; no triangles
    DELAUNAY_FAILED,           // a fault of the triangulator; no triangles
};

// Texts of delaunay_message (DELAUNAY_MSG_FAILED a printf format: what broke).
inline constexpr char DELAUNAY_MSG_TOO_FEW[] = "(delaunay) fewer than three distinct points; no triangles.";
inline constexpr char DELAUNAY_MSG_COLLINEAR[] = "(delaunay) all points lie on one line; no triangles.";
inline constexpr char DELAUNAY_MSG_NO_MEMORY[] = "(delaunay) out of memory.";
inline constexpr char DELAUNAY_MSG_FAILED[] = "(delaunay) internal fault: %s; no triangles.";
// Texts of delaunay_note, in this order (printf formats: count, plural "s").
inline constexpr char DELAUNAY_MSG_NONFINITE[] = "(delaunay) %d point%s with a NaN or infinite coordinate left out.";
inline constexpr char DELAUNAY_MSG_DUPLICATES[] = "(delaunay) %d point%s at the position of an earlier point left out.";
inline constexpr char DELAUNAY_MSG_MERGED[] =
    "(delaunay) %d point%s merged with an earlier point: coordinates below 2^-150 of the largest count as 0.";

// A new empty problem, or null when memory runs out.
DelaunayProblem *delaunay_newProblem();

// Appends a sample; returns it (valid until the problem is freed), or null
// for a null problem or when memory runs out (the problem then fails to
// triangulate rather than lose the sample).
DelaunaySample *delaunay_addSample(DelaunayProblem *pb, int index, double x, double y);

// Triangulates every sample added so far (again from the start when called
// a second time). Returns the problem, or null for a null problem or when
// memory ran out. A problem whose samples give no triangles is returned
// too: delaunay_status and delaunay_message say why.
DelaunayProblem *delaunay_triangulate(DelaunayProblem *pb);

DelaunayStatus delaunay_status(const DelaunayProblem *pb);

// Why the last triangulation gave no triangles; null when it gave some (or
// has not run).
const char *delaunay_message(const DelaunayProblem *pb);

// Note i (from 0) on the samples the last triangulation left out: how many
// had a non-finite coordinate, how many repeated an earlier position, how
// many were merged by the snap of tiny coordinates (only the counts that are
// not 0); null past the last.
const char *delaunay_note(const DelaunayProblem *pb, int i);

// Samples left out by the last triangulation: at an earlier sample's
// position as added, put there by the snap of tiny coordinates, and with a
// NaN or infinite coordinate.
int delaunay_duplicateCount(const DelaunayProblem *pb);
int delaunay_mergedCount(const DelaunayProblem *pb);
int delaunay_nonFiniteCount(const DelaunayProblem *pb);

// The triangle after f (the first when f is null), with the sample indexes
// of its corners in counter-clockwise order; null after the last, or when
// f is not a triangle of this problem.
const DelaunayFacet *delaunay_nextTriangle(const DelaunayProblem *pb, const DelaunayFacet *f,
                                           int *a, int *b, int *c);

// The point after p (the first when p is null), in the order the samples
// were added, with the sample index and position that made it; null after
// the last. Points exist once the problem has been triangulated.
const DelaunayPoint *delaunay_nextPoint(const DelaunayProblem *pb, const DelaunayPoint *p,
                                        int *index, double *x, double *y);

// Destroys the problem (nothing for null).
void delaunay_freeProblem(DelaunayProblem *pb);
