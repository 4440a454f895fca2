// The segment operator's cache, one per frame.  What the user asked for
// (pick zone, seed, block, group, index) belongs to the window and is
// written into every frame; what was computed stays with its frame.
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/shell/messages.h"
#include "engine/windows/windows_internal.h"
#include "engine/windows/segcache.h"

namespace {

// Holds the segment operator's working data behind get and set calls keyed by slot number. Calls
// on the current frame find its cache through cache_of and fall back to a neutral answer or do
// nothing when there is none. Requests such as the pick zone are written through all_frames to the
// whole ring, while arrays, extents and connectivity touch the current frame alone.
// NewSegmentCache and FreeSegmentCache bracket a cache's life and own its memory. The work sets
// need AllocSegmentWorkArrays first; until then the resize calls have nothing to size.
constexpr int WORK_ARRAYS = 4;

// Returns null for a slot outside 0 to MAX_DISPLAYS - 1 or one without a current frame, so callers
// test the result instead of checking the slot themselves.
SegmentCache *cache_of(int slot)
{
    if (slot < 0 || slot >= MAX_DISPLAYS || !display_slots[slot].current)
        return nullptr;
    return display_slots[slot].current->segment;
}

// Runs fn on the cache of every frame of the slot's ring.
template <typename Fn> void all_frames(int slot, Fn fn)
{
    if (slot < 0 || slot >= MAX_DISPLAYS || !display_slots[slot].first)
        return;
    // The frames form a closed ring, so the loop runs its body before comparing: a lone frame
    // whose next is itself is visited once. Each frame must already have a cache, since it is
    // dereferenced untested.
    PlotFrame *first = display_slots[slot].first, *f = first;
    do {
        fn(*f->segment);
        f = f->next;
    } while (f != first);
}

// Reallocates an int array; a failed reallocation leaves it none.
int *resize(int *&array, int count)
{
    // A count of zero or less releases the array and stores null, which keeps realloc from being
    // asked for zero bytes.
    if (count <= 0) {
        std::free(array);
        array = nullptr;
        return nullptr;
    }
    // Existing elements up to the smaller of the two lengths survive, but added ones are
    // uninitialised. The block may move, so pointers fetched before the call must be fetched
    // again.
    int *grown = static_cast<int *>(std::realloc(array, sizeof(int) * count));
    // On failure realloc leaves the old block allocated. It is freed here because the null stored
    // next would lose the last pointer to it.
    if (!grown)
        std::free(array);
    array = grown;
    return array;
}

// Frees the n inner arrays and then the table that holds them. A null set skips the loop, and n
// must be the count the table was allocated with.
void free_set(int **&set, int n)
{
    for (int i = 0; set && i < n; ++i)
        std::free(set[i]);
    std::free(set);
    set = nullptr;
}

// Drops the computed layers and per-node and per-zone arrays. The file name, extents,
// connectivity, work sets, pick, group and seed index are left as they were. It frees the array
// pointers, so they must be null or allocated when it is called; calloc provides that for a new
// cache.
void reset(SegmentCache &c)
{
    c.layer_object = nullptr;
    c.use_index = 0;
    c.cached_zone = c.cached_block = -1;
    c.seed_zone = c.block = -1;
    c.zone_count = 0;
    c.layer_count = -1;
    for (int **a : {&c.node_data, &c.zone_data, &c.node_layers, &c.node_marks, &c.zone_flags}) {
        std::free(*a);
        *a = nullptr;
    }
}

}  // namespace

SegmentCache *NewSegmentCache()
{
    SegmentCache *c = static_cast<SegmentCache *>(std::calloc(1, sizeof(SegmentCache)));
    if (!c)
        throw std::bad_alloc();
    // Each later allocation that fails releases the earlier ones before throwing, so the caller
    // gets a complete cache or none.
    c->connectivity = static_cast<SegmentConnectivity *>(std::calloc(1, sizeof(SegmentConnectivity)));
    if (!c->connectivity) {
        std::free(c);
        throw std::bad_alloc();
    }
    try {
        c->zone_queue = new std::vector<int>();
    } catch (const std::bad_alloc &) {
        std::free(c->connectivity);
        std::free(c);
        throw;
    }
    // Set here rather than in reset, so that a pick survives ResetSegmentCache.
    c->pick_zone = c->pick_block = -1;
    reset(*c);
    return c;
}

void FreeSegmentCache(SegmentCache *c)
{
    if (!c)
        return;
    std::free(c->file);
    if (c->connectivity) {
        std::free(c->connectivity->zones);
        std::free(c->connectivity->counts);
        std::free(c->connectivity);
    }
    // The work sets are not covered by reset, hence the two free_set calls that follow while
    // work_sets still holds their length. The layer object is not freed, as the cache merely
    // points to it.
    reset(*c);
    free_set(c->nodelist_arrays, c->work_sets);
    free_set(c->zone_arrays, c->work_sets);
    delete c->zone_queue;
    std::free(c);
}

const char *GetSegmentCacheFile(int slot)
{
    SegmentCache *c = cache_of(slot);
    return c ? c->file : nullptr;
}

void SetSegmentCacheFile(int slot, const char *name)
{
    if (SegmentCache *c = cache_of(slot)) {
        // The copy is made before the old name is freed, so name may be the string
        // GetSegmentCacheFile returned, and a failed copy leaves the old name in place. A null
        // name clears it.
        char *copy = name ? strdup(name) : nullptr;
        if (name && !copy)
            throw std::bad_alloc();
        std::free(c->file);
        c->file = copy;
    }
}

int GetSegmentExtentsSet(int slot)
{
    SegmentCache *c = cache_of(slot);
    return c ? c->extents_set : 0;
}
void SetSegmentExtentsSet(int slot, int flag)
{
    if (SegmentCache *c = cache_of(slot))
        c->extents_set = flag;
}
// Copies whatever is stored without looking at the set flag, and leaves e untouched when there is
// no cache. Ask GetSegmentExtentsSet first.
void GetSegmentExtents(int slot, float e[6])
{
    if (SegmentCache *c = cache_of(slot))
        std::memcpy(e, c->extents, sizeof c->extents);
}
void SetSegmentExtents(int slot, const float e[6])
{
    if (SegmentCache *c = cache_of(slot)) {
        // The size comes from the member array, because e is a pointer here and its sizeof would
        // not cover six floats.
        std::memcpy(c->extents, e, sizeof c->extents);
        c->extents_set = 1;
    }
}

int GetSegmentLayerStart(int slot, int layer)
{
    SegmentCache *c = cache_of(slot);
    return c && layer >= 0 && layer < SEGMENT_LAYERS ? c->layer_starts[layer] : 0;
}
void SetSegmentLayerStart(int slot, int layer, int start)
{
    SegmentCache *c = cache_of(slot);
    if (c && layer >= 0 && layer < SEGMENT_LAYERS)
        c->layer_starts[layer] = start;
}

std::vector<int> *GetSegmentZoneList(int slot)
{
    SegmentCache *c = cache_of(slot);
    return c ? c->zone_queue : nullptr;
}

int GetSegmentConnectivitySet(int slot)
{
    SegmentCache *c = cache_of(slot);
    return c ? c->connectivity_set : 0;
}
// Takes ownership of the record, so it and its two arrays must come from malloc or calloc. If the
// slot has no cache, the record stays with the caller.
void SetSegmentConnectivity(int slot, SegmentConnectivity *record)
{
    SegmentCache *c = cache_of(slot);
    // Passing the record already held returns here; going on would free it and then store the
    // dangling pointer.
    if (!c || !record || record == c->connectivity)
        return;
    if (c->connectivity) {
        std::free(c->connectivity->zones);
        std::free(c->connectivity->counts);
        std::free(c->connectivity);
    }
    c->connectivity = record;
    c->connectivity_set = 1;
}
SegmentConnectivity *GetSegmentConnectivity(int slot)
{
    SegmentCache *c = cache_of(slot);
    return c ? c->connectivity : nullptr;
}

// Writes an Alloc and Get pair for one array field. Alloc goes through resize, so it returns null
// both when there is no cache and when the array is gone; the Set calls below then skip their
// write.
#define KVX_SEGMENT_ARRAY(Name, field)                                        \
    int *AllocSegment##Name(int slot, int count)                              \
    {                                                                         \
        SegmentCache *c = cache_of(slot);                                     \
        return c ? resize(c->field, count) : nullptr;                         \
    }                                                                         \
    int *GetSegment##Name(int slot)                                           \
    {                                                                         \
        SegmentCache *c = cache_of(slot);                                     \
        return c ? c->field : nullptr;                                        \
    }
KVX_SEGMENT_ARRAY(NodeData, node_data)
KVX_SEGMENT_ARRAY(ZoneData, zone_data)
KVX_SEGMENT_ARRAY(NodeLayers, node_layers)
KVX_SEGMENT_ARRAY(NodeMarks, node_marks)
KVX_SEGMENT_ARRAY(ZoneFlags, zone_flags)
#undef KVX_SEGMENT_ARRAY

void SetSegmentNodeLayer(int slot, int node, int layer)
{
    // Only the lower bound is tested, because the cache does not record array lengths; node must
    // be below the count last given to AllocSegmentNodeLayers.
    if (int *a = GetSegmentNodeLayers(slot); a && node >= 0)
        a[node] = layer;
}
void SetSegmentNodeMark(int slot, int node, int mark)
{
    if (int *a = GetSegmentNodeMarks(slot); a && node >= 0)
        a[node] = mark;
}
void SetSegmentZoneFlag(int slot, int zone, int flag)
{
    if (int *a = GetSegmentZoneFlags(slot); a && zone >= 0)
        a[zone] = flag;
}

// Creates two tables of count null pointers, replacing earlier ones; the arrays themselves appear
// when the resize calls run. A count of zero or less keeps the existing sets.
void AllocSegmentWorkArrays(int slot, int count)
{
    SegmentCache *c = cache_of(slot);
    if (!c || count <= 0)
        return;
    free_set(c->nodelist_arrays, c->work_sets);
    free_set(c->zone_arrays, c->work_sets);
    c->nodelist_arrays = static_cast<int **>(std::calloc(count, sizeof(int *)));
    c->zone_arrays = static_cast<int **>(std::calloc(count, sizeof(int *)));
    if (!c->nodelist_arrays || !c->zone_arrays) {
        std::free(c->nodelist_arrays);
        std::free(c->zone_arrays);
        c->nodelist_arrays = c->zone_arrays = nullptr;
        // Without tables the count must be zero too, so that it agrees with the null pointers left
        // behind.
        c->work_sets = 0;
        throw std::bad_alloc();
    }
    c->work_sets = count;
}

namespace {
void resize_set(int **set, int sets, int count)
{
    // Sizes at most the first WORK_ARRAYS entries: with 6 sets, entries 0 to 3 get count elements
    // and 4 and 5 stay null; with 2 sets, both are sized.
    for (int i = 0; set && i < sets && i < WORK_ARRAYS; ++i)
        resize(set[i], count);
}
}  // namespace

void ResizeSegmentNodelistArrays(int slot, int count)
{
    if (SegmentCache *c = cache_of(slot))
        resize_set(c->nodelist_arrays, c->work_sets, count);
}
void ResizeSegmentZoneArrays(int slot, int count)
{
    if (SegmentCache *c = cache_of(slot))
        resize_set(c->zone_arrays, c->work_sets, count);
}
int **GetSegmentNodelistArrays(int slot)
{
    SegmentCache *c = cache_of(slot);
    return c ? c->nodelist_arrays : nullptr;
}
int **GetSegmentZoneArrays(int slot)
{
    SegmentCache *c = cache_of(slot);
    return c ? c->zone_arrays : nullptr;
}

void ResetSegmentCache(int slot)
{
    if (SegmentCache *c = cache_of(slot))
        reset(*c);
}

void SetSegmentZoneCount(int slot, int n)
{
    if (SegmentCache *c = cache_of(slot))
        c->zone_count = n;
}
int GetSegmentZoneCount(int slot)
{
    SegmentCache *c = cache_of(slot);
    return c ? c->zone_count : 0;
}
void SetSegmentLayers(int slot, void *object, int count)
{
    if (SegmentCache *c = cache_of(slot)) {
        c->layer_object = object;
        c->layer_count = count;
    }
}
// Gives -1 without a cache, the same answer as after a reset, so both read as no layers yet.
int GetSegmentLayerCount(int slot)
{
    SegmentCache *c = cache_of(slot);
    return c ? c->layer_count : -1;
}
void *GetSegmentLayerObject(int slot)
{
    SegmentCache *c = cache_of(slot);
    return c ? c->layer_object : nullptr;
}

// The getter reads the current frame and the setter writes the ring, so a frame shown later
// answers with the same request.
#define KVX_SEGMENT_REQUEST(Name, field)                                      \
    int GetSegment##Name(int slot)                                            \
    {                                                                         \
        SegmentCache *c = cache_of(slot);                                     \
        return c ? c->field : -1;                                             \
    }                                                                         \
    void SetSegment##Name(int slot, int value)                                \
    {                                                                         \
        all_frames(slot, [value](SegmentCache &c) { c.field = value; });      \
    }
KVX_SEGMENT_REQUEST(CachedZone, cached_zone)
KVX_SEGMENT_REQUEST(CachedBlock, cached_block)
KVX_SEGMENT_REQUEST(PickZone, pick_zone)
KVX_SEGMENT_REQUEST(PickBlock, pick_block)
KVX_SEGMENT_REQUEST(SeedZone, seed_zone)
KVX_SEGMENT_REQUEST(Block, block)
KVX_SEGMENT_REQUEST(Group, group)
KVX_SEGMENT_REQUEST(UseIndex, use_index)
#undef KVX_SEGMENT_REQUEST

void GetSegmentSeedIndex(int slot, int *i, int *j, int *k)
{
    if (SegmentCache *c = cache_of(slot))
        *i = c->seed_index[0], *j = c->seed_index[1], *k = c->seed_index[2];
}
void SetSegmentSeedIndex(int slot, int i, int j, int k)
{
    all_frames(slot, [=](SegmentCache &c) {
        c.seed_index[0] = i;
        c.seed_index[1] = j;
        c.seed_index[2] = k;
    });
}
