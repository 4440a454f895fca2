// The segment operator's cache of a window's frame: the zone layers grown
// from a seed zone, the node-to-zone connectivity and the work arrays, kept
// while the file stays the same.  Setters act on the slot's current frame
// ("all frames" setters write the ring).
#ifndef KVX_ENGINE_WINDOWS_SEGCACHE_H
#define KVX_ENGINE_WINDOWS_SEGCACHE_H

#include <vector>

constexpr int SEGMENT_LAYERS = 1000;

struct SegmentConnectivity {
    int **zones;   // zone list of each node
    int *counts;   // zone count of each node
};

struct SegmentCache {
    char *file;                 // file the cache was built for (owned)
    void *layer_object;         // zone list of the layers built so far
    int use_index;
    int cached_zone, cached_block;
    int pick_zone, pick_block;
    int seed_zone, block, group;
    int seed_index[3];
    int zone_count;
    SegmentConnectivity *connectivity;
    int connectivity_set, extents_set;
    float extents[6];
    int layer_count;            // -1 before the first layer
    int *node_data, *zone_data, *node_layers, *node_marks, *zone_flags;
    int **nodelist_arrays;      // 4 arrays sized to the node-list length
    int **zone_arrays;          // 4 arrays sized to the zone count
    int work_sets;              // arrays in each work set
    int layer_starts[SEGMENT_LAYERS];
    std::vector<int> *zone_queue;  // zones in layer order
};

SegmentCache *NewSegmentCache();
void FreeSegmentCache(SegmentCache *cache);
const char *GetSegmentCacheFile(int slot);
void SetSegmentCacheFile(int slot, const char *name);
int GetSegmentExtentsSet(int slot);
void SetSegmentExtentsSet(int slot, int flag);
void GetSegmentExtents(int slot, float extents[6]);
void SetSegmentExtents(int slot, const float extents[6]);
int GetSegmentLayerStart(int slot, int layer);
void SetSegmentLayerStart(int slot, int layer, int start);
std::vector<int> *GetSegmentZoneList(int slot);
int GetSegmentConnectivitySet(int slot);
void SetSegmentConnectivity(int slot, SegmentConnectivity *record);
SegmentConnectivity *GetSegmentConnectivity(int slot);
int *AllocSegmentNodeData(int slot, int count);
int *GetSegmentNodeData(int slot);
int *AllocSegmentZoneData(int slot, int count);
int *GetSegmentZoneData(int slot);
void AllocSegmentWorkArrays(int slot, int count);
void ResizeSegmentNodelistArrays(int slot, int count);
void ResizeSegmentZoneArrays(int slot, int count);
int **GetSegmentNodelistArrays(int slot);
int **GetSegmentZoneArrays(int slot);
int *AllocSegmentNodeLayers(int slot, int count);
int *GetSegmentNodeLayers(int slot);
void SetSegmentNodeLayer(int slot, int node, int layer);
int *AllocSegmentNodeMarks(int slot, int count);
int *GetSegmentNodeMarks(int slot);
void SetSegmentNodeMark(int slot, int node, int mark);
int *AllocSegmentZoneFlags(int slot, int count);
int *GetSegmentZoneFlags(int slot);
void SetSegmentZoneFlag(int slot, int zone, int flag);
void ResetSegmentCache(int slot);
void SetSegmentZoneCount(int slot, int n);
int GetSegmentZoneCount(int slot);
void SetSegmentLayers(int slot, void *object, int count);
int GetSegmentLayerCount(int slot);
void *GetSegmentLayerObject(int slot);
int GetSegmentCachedZone(int slot);
void SetSegmentCachedZone(int slot, int zone);
int GetSegmentCachedBlock(int slot);
void SetSegmentCachedBlock(int slot, int block);
int GetSegmentPickZone(int slot);
void SetSegmentPickZone(int slot, int zone);
int GetSegmentPickBlock(int slot);
void SetSegmentPickBlock(int slot, int block);
int GetSegmentSeedZone(int slot);
void SetSegmentSeedZone(int slot, int zone);
int GetSegmentBlock(int slot);
void SetSegmentBlock(int slot, int block);
int GetSegmentGroup(int slot);
void SetSegmentGroup(int slot, int group);
void GetSegmentSeedIndex(int slot, int *i, int *j, int *k);
void SetSegmentSeedIndex(int slot, int i, int j, int k);
int GetSegmentUseIndex(int slot);
void SetSegmentUseIndex(int slot, int flag);

#endif
