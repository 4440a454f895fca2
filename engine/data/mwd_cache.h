// The data kept between plots.  A variable read from a file (with its
// mesh, material and species) and a defined variable's value are kept
// after their first use, so that the next plot of the same file, folder,
// time state and selections takes them as they are instead of reading or
// computing them again; what is worked out from kept data (a variable's
// range, a mesh's outer faces and edges) is kept with it.
//
// Kept arrays are shared, never copied: every fetch hands out records of
// its own (its own MWD, blocks, Brek records and texts) whose arrays are
// those of the kept records, each kept array counting the records that
// hold it.  So a kept array is never changed and never freed by those who
// hold it:
//   - records are freed through QMD_Free, UMD_Free, PMD_Free, MWD_Free or
//     the mwd_free_* functions below, and a value array that a record
//     drops through mwd_release_values, all of which give back a kept
//     array instead of freeing it;
//   - code that changes arrays in place first makes them its own
//     (MWD_Unshare and the mwd_own_* functions), which copies a kept array
//     and leaves any other as it is.
// An array shared this way stays until its last holder lets it go, so
// dropping what is kept never pulls data from under a plot.
//
// An operation of the store that runs out of memory throws std::bad_alloc
// and leaves the store as it was, or as the operation would have left it
// with nothing handed out: every holder counted is a record that exists.
// A record that the caller gives to be kept (the mwd_cache_keep_*
// functions) is the store's from the call on: kept, handed back, or freed
// when memory runs out before it is either, so that the caller never frees
// what it gave.  Records handed out are the caller's to free through the
// functions above, however its work ends.
//
// What is kept is dropped when its file is reopened or closed, changes on
// disk (device, inode, size, modification and change time to the
// nanosecond, of the file and of every member file a read opened), when a
// time state moves or the folder changes, when a defined variable it
// depends on is redefined, when a live simulation's state ends, and when
// memory runs short (MWD_CacheRelease, which the engine's allocation
// policy calls).  Within one state of a live simulation each object it
// sent is kept, so that it is asked for once: a state lasts from simopen,
// simpause or simcont to the next of them, and while the simulation runs
// (not paused) to the end of the statement; the windows end it with
// MWD_CacheDropFile of the link.
//
// What the windows' plots use is kept while they last: every entry a plot
// found or kept while its data was fetched (MwdCacheUser) stays until the
// plot is drawn anew without it or freed (MWD_CacheForgetUser).  Beyond
// that what is used a second time stays ahead of what is used once, as
// database buffer pools keep their pages, within two budgets (the bytes of
// the arrays entries hold, each counted once, with the face and edge lists
// worked out from them):
//   - everything kept within the first: KVX_KEPT_DATA_MB megabytes when
//     the environment sets it, else the largest single entry and
//     KVX_KEPT_DATA_DEFAULT more, so that the field a session's plots take
//     stays however large it is, while what was worked out from it and no
//     plot shows any more goes soon.  What was used once goes first from
//     it: defined variables' values, then what was read, each the one used
//     longest ago first;
//   - what was used again (found a second time, read as the source of a
//     definition, or asked for again soon after the first budget let it
//     go) within the second: KVX_KEPT_DATA_MB megabytes when it is set,
//     else the larger of KVX_KEPT_AGAIN_LEAST and twice the largest entry,
//     at most a quarter of the smaller of the machine's memory and the
//     process's address space; values first, then reads, the one used
//     longest ago first.
// A first use never counts as used again, so a session that takes each
// field once keeps what the first budget allows; and the value a command
// computes never pushes out what it was computed from.  The objects of a
// live state count in both budgets and stay until the state ends.
#ifndef KVX_ENGINE_DATA_MWD_CACHE_H
#define KVX_ENGINE_DATA_MWD_CACHE_H

#include <cstddef>
#include <string>
#include <vector>

#include "engine/data/mwd.h"

// The environment variable that sets the budgets, a whole number of
// megabytes from 0 to KVX_KEPT_DATA_MAX_MB (any other value is refused
// with a message, and the defaults hold); what the default first budget
// allows beyond the largest single entry; the least default second budget.
constexpr const char *KVX_KEPT_DATA_ENV = "KVX_KEPT_DATA_MB";
constexpr long KVX_KEPT_DATA_MAX_MB = 1L << 30;
constexpr std::size_t KVX_KEPT_DATA_DEFAULT = std::size_t(16) << 20;
constexpr std::size_t KVX_KEPT_AGAIN_LEAST = std::size_t(256) << 20;

// ---------------------------------------------------------------------------
// Kept arrays and the records that hold them

// Whether p is a kept array (shared between records).
bool MWD_CacheShared(const void *p);
// Lets go of a value array a record held: a kept array loses one holder,
// any other is released (db_ReleaseValues).  None is a no-op.
void mwd_release_values(void *p);
// p itself when it is not kept; else a new copy of it, p losing a holder.
void *mwd_own(void *p);
// Where values computed from p's are written by code that would write them
// over p: p itself when it is not kept; else a new array of p's size,
// unzeroed, for the caller to fill, p keeping its holder until the caller
// lets it go (mwd_release_values) once it has read it.  No copy of p is
// made.  An allocation that finds no memory is served as mwd_own's is.
void *mwd_result_array(void *p);

// Each of these gives the record's kept arrays back (the fields become
// none) and frees the record with its Brek function.
void mwd_free_quadmesh(DBquadmesh *m);
void mwd_free_quadvar(DBquadvar *v);
void mwd_free_ucdmesh(DBucdmesh *m);
void mwd_free_ucdvar(DBucdvar *v);
void mwd_free_pointmesh(DBpointmesh *m);
void mwd_free_meshvar(DBmeshvar *v);
void mwd_free_material(DBmaterial *m);
void mwd_free_matspecies(DBmatspecies *s);
void mwd_free_zonelist(DBzonelist *zl);
void mwd_free_facelist(DBfacelist *fl);

// Make every array of the record its own (copies of the kept ones), for
// code that writes into them.
void mwd_own_quadmesh(DBquadmesh *m);
void mwd_own_quadvar(DBquadvar *v);
void mwd_own_ucdmesh(DBucdmesh *m);
void mwd_own_ucdvar(DBucdvar *v);
void mwd_own_pointmesh(DBpointmesh *m);
void mwd_own_meshvar(DBmeshvar *v);
void mwd_own_material(DBmaterial *m);
void mwd_own_matspecies(DBmatspecies *s);
void QMD_Unshare(QMD *qmd);
void UMD_Unshare(UMD *umd);
void PMD_Unshare(PMD *pmd);
void MWD_Unshare(MWD *mwd);
// Whether any array of the data is kept.
bool MWD_IsShared(const MWD *mwd);

// ---------------------------------------------------------------------------
// Reads and defined variables

// The kept data of MWD_Read's arguments, as a new MWD of the caller's
// (0), or -1 when none is kept (the caller reads, then offers the result
// to mwd_cache_keep_read).  Replays what the read did to the window (the
// block and group origins of a multi-block object).
int mwd_cache_find_read(DBfile *db, const char *const *names, int count, MWD **out);
// Keeps a fresh read of those arguments, when its file can be kept: mwd
// becomes the kept record and *out the caller's own share of it (mwd
// itself when it is not kept; none when memory ran out).  Called with none
// it ends the read under way without keeping it.
void mwd_cache_keep_read(DBfile *db, const char *const *names, int count, MWD *mwd, MWD **out);
// The files a read opens for members of a multi-block object, each with
// the version of the file its handle reads (MWD_OpenVersioned), noted
// while a read is under way (open_mvdb): the read is kept under those
// versions, not under what the names stand for by the time it ends.
struct FileVersion;
void mwd_cache_note_member(DBfile *file, const FileVersion &version);

// A defined variable's kept value at the top of an evaluation: a new MWD
// of the caller's, or none.  Its key is the text of the definition with
// those of the definitions it names, the window's file, folder and every
// selection, and whether materials are read; its value stays kept while
// the reads it made are.
MWD *mwd_cache_find_defvar(const char *name, int needs_mats);
// Marks the start of the evaluation of a defined variable whose value may
// be kept; returns a mark for mwd_cache_keep_defvar.
long mwd_cache_begin_defvar(void);
// Keeps the value of the evaluation begun at mark (when it read only data
// that is kept): mwd becomes the kept record and the result is the
// caller's share (mwd itself when it is not kept).
MWD *mwd_cache_keep_defvar(long mark, const char *name, int needs_mats, MWD *mwd);
// A definition changed or went: every value that used it is dropped.
void mwd_cache_forget_defvar(const char *name);
// A slice was stored in the active window: the values under evaluation
// keep it, to give it again to a window they are taken into.
void mwd_cache_note_slice(void);

// ---------------------------------------------------------------------------
// What is worked out from kept arrays

// A range of values worked out over an array: how (a code of the caller's
// and the numbers that fix which elements and components count) and the
// result.
struct MwdRangeKey {
    int how;
    long args[16];
};
bool mwd_cache_find_range(const void *array, const MwdRangeKey &key, float *min_out, float *max_out,
                          bool *seen);
void mwd_cache_keep_range(const void *array, const MwdRangeKey &key, float min, float max, bool seen);

// The extremes of all nels values of an array (minmax), each at the first
// element that holds it, and whether a value is finite.
struct MwdExtremes {
    double lo, hi;
    int lo_index, hi_index;
    bool finite;
};
bool mwd_cache_find_extremes(const void *array, int datatype, int nels, MwdExtremes *out);
void mwd_cache_keep_extremes(const void *array, int datatype, int nels, const MwdExtremes &e);

// The outer faces of zones of a kept zone list, from the node list at
// `start` on: a new face list of the caller's whose arrays are kept, or
// none when none is kept for exactly these zones.
DBfacelist *mwd_cache_find_faces(const int *nodelist, long start, int first, int nnodes,
                                 const std::string &zones);
// Keeps fl (made for those zones) when the node list is kept: fl becomes
// the kept face list and the result is the caller's share (fl itself
// when it is not kept); fl is freed when memory runs out.
DBfacelist *mwd_cache_keep_faces(const int *nodelist, long start, int first, int nnodes,
                                 const std::string &zones, DBfacelist *fl);

// The edge list of a kept zone list: start (nnodes entries) and upper
// (nedges entries) as gen_edge_list makes them, kept with it; the caller
// neither frees nor changes them.  False when none is kept.
bool mwd_cache_find_edges(const int *nodelist, int nnodes, const std::string &zones, const int **start,
                          const int **upper, int *nedges);
// Keeps them when the node list is kept (the cache then frees them with
// it); false when it is not, and the caller keeps its own.  When memory
// runs out they are freed.
bool mwd_cache_keep_edges(const int *nodelist, int nnodes, const std::string &zones, int *start, int *upper,
                          int nedges);

// ---------------------------------------------------------------------------
// Objects of live simulations

// The object of that name of the link's present state, when one is kept:
// true and a copy of the caller's with arrays of its own in *out, as a
// fetch gives it.
bool mwd_cache_find_live(DBfile *link, const char *name, DBquadmesh **out);
bool mwd_cache_find_live(DBfile *link, const char *name, DBquadvar **out);
bool mwd_cache_find_live(DBfile *link, const char *name, DBucdmesh **out);
bool mwd_cache_find_live(DBfile *link, const char *name, DBucdvar **out);
bool mwd_cache_find_live(DBfile *link, const char *name, DBpointmesh **out);
bool mwd_cache_find_live(DBfile *link, const char *name, DBmeshvar **out);
bool mwd_cache_find_live(DBfile *link, const char *name, DBmaterial **out);
bool mwd_cache_find_live(DBfile *link, const char *name, DBmatspecies **out);
// Keeps an object the link's simulation just sent: object becomes the kept
// one and the result is the caller's copy (object itself when the link is
// no live one).
DBquadmesh *mwd_cache_keep_live(DBfile *link, const char *name, DBquadmesh *object);
DBquadvar *mwd_cache_keep_live(DBfile *link, const char *name, DBquadvar *object);
DBucdmesh *mwd_cache_keep_live(DBfile *link, const char *name, DBucdmesh *object);
DBucdvar *mwd_cache_keep_live(DBfile *link, const char *name, DBucdvar *object);
DBpointmesh *mwd_cache_keep_live(DBfile *link, const char *name, DBpointmesh *object);
DBmeshvar *mwd_cache_keep_live(DBfile *link, const char *name, DBmeshvar *object);
DBmaterial *mwd_cache_keep_live(DBfile *link, const char *name, DBmaterial *object);
DBmatspecies *mwd_cache_keep_live(DBfile *link, const char *name, DBmatspecies *object);

// What a live link answered about an object in its present state: the
// name of its mesh, its type (a number in decimal).
enum LiveAnswer : char { LIVE_MESHNAME = 'n', LIVE_MESHTYPE = 't' };
bool mwd_cache_find_live_answer(DBfile *link, LiveAnswer what, const char *name, std::string *answer);
void mwd_cache_keep_live_answer(DBfile *link, LiveAnswer what, const char *name, const std::string &answer);

// ---------------------------------------------------------------------------
// The plots' data

// While one lives, the data fetched is for the plot (an opaque identity,
// the plot's node): every entry found or kept stays while the plot does.
// Made anew for each drawing of the plot, so that what it used before and
// no longer finds goes back to the budget.  At its end the entries no plot
// uses are trimmed to the budget.
class MwdCacheUser {
  public:
    explicit MwdCacheUser(const void *plot);
    ~MwdCacheUser();
    MwdCacheUser(const MwdCacheUser &) = delete;
    MwdCacheUser &operator=(const MwdCacheUser &) = delete;

  private:
    const void *before_;
};
// The plot is gone: what it used goes back to the budget.
void MWD_CacheForgetUser(const void *plot);

// ---------------------------------------------------------------------------
// Which files data came from

// The one answer to which files a read's data came from, for what is
// worked out from data outside the store (picks, line-outs, reference
// lines): the same stamps the store keeps with its entries.  While one
// lives, every read made (found kept or read anew, kept or not) adds the
// files its data came from: the file read and every member or other file
// the read opened; a definition's value, those of every read its
// evaluation made.  Records may nest, each gathering what was read within
// it.
class MwdSources {
  public:
    MwdSources();
    ~MwdSources();
    MwdSources(const MwdSources &) = delete;
    MwdSources &operator=(const MwdSources &) = delete;
    // The files gathered so far, each as it was when read, as a number
    // above 0: the same files in the same state give the same number.
    unsigned long record();

  private:
    std::size_t at_;  // its place among the records under way
};
// Whether every file of a record is still as it was when read: false for
// 0 and any number record() did not give.
bool MWD_SourcesUnchanged(unsigned long record);
// The names of the files of a record that are no longer as they were when
// read (changed, replaced, gone), each once; none for 0 and any number
// record() did not give.
std::vector<std::string> MWD_SourcesChanged(unsigned long record);

// ---------------------------------------------------------------------------
// Dropping

// Drops what was read from the file (reopened, closed, its time state or
// folder changed; a live link's state ended) or everything.
void MWD_CacheDropFile(DBfile *db);
void MWD_CacheDropAll(void);
// A number that grows whenever kept data is dropped because what it came
// from changed (a file reopened, closed or changed on disk, a time state
// moved, a folder changed, a live state ended, a definition changed):
// what was worked out from data under an earlier number may be stale.
// Drops for room (the budgets, a release) leave it.
unsigned long MWD_CacheGeneration(void);
// Drops everything kept, what plots use included, but what the operations
// of the store under way hold; gives the bytes given back (what records
// still hold goes when they let it go).  The allocation policy calls it
// when memory runs short, from any thread: it takes no memory.  On the
// engine's thread it gives back also while the store is busy (an
// allocation the store, or code it called, made found no memory), but for
// the instant the store inserts into its own maps; from another thread it
// gives nothing while the engine's thread is in the store.
std::size_t MWD_CacheRelease(void);
// The budgets now (as MWD_CacheSetLimit or KVX_KEPT_DATA_MB set them, else
// the defaults): of everything kept, and of what was used again.
std::size_t MWD_CacheLimit(void);
std::size_t MWD_CacheAgainLimit(void);

// ---------------------------------------------------------------------------
// For checks

struct MwdCacheStats {
    int entries;          // kept reads, values and live objects
    int again;            // of those, entries used again
    int arrays;           // kept arrays, with those only plots still hold
    long holders;         // the records that hold them, each once per array
    std::size_t bytes;    // their bytes
    std::size_t entry_bytes;  // of the arrays entries hold, each once, with their lists: what the first budget bounds
    std::size_t again_bytes;  // the same of the entries used again: what the second budget bounds
    int plotted;          // entries a plot uses
    long reads, read_hits;       // reads asked for, and found kept
    long defvars, defvar_hits;   // values asked for, and found kept
    long live_hits;              // live objects found kept
    long range_hits;             // ranges found kept
    long faces_hits, edges_hits; // outer faces and edge lists found kept
};
MwdCacheStats MWD_CacheStats(void);
// While on, every array is summed when kept; MWD_CacheCheck then gives the
// number of kept arrays whose contents changed since.
void MWD_CacheSetChecking(int on);
int MWD_CacheCheck(void);
// Sets both budgets in bytes (0: back to the environment's or the defaults).
void MWD_CacheSetLimit(std::size_t bytes);

#endif
