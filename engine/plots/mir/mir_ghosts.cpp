// The ghost zones of a plot's blocks for the material interfaces: which of
// them another block holds as real zones (found by the exact positions of
// their corners, as blocks that meet share their nodes' coordinates), and
// the copies of the blocks' materials and zone lists in which every ghost
// zone counts as the zone it stands for, or not at all.
#include "engine/plots/mir/mir_ghosts.h"

#include <algorithm>
#include <unordered_map>

#include "engine/data/mwd.h"
#include "engine/data/mwd_ucd.h"
#include "engine/data/zone_walk.h"
#include "engine/plots/corner_key.h"

namespace {

// Finds which real zones of other blocks the ghost zones stand for and rewrites materials and zone
// lists accordingly. The constructor does the work in a fixed order: it checks the blocks, gathers
// ghost zones beside real ones by their corners, matches real zones against them to fill each
// block's seams, builds the copies from the seams, and last renumbers the links. The other methods
// only read: they hand out the copy where one was made and the block's own data otherwise, so this
// object must outlive the pointers it gives.
constexpr int kMaxCorners = 8;

// A zone known by its corners.
using Key = CornerKey<kMaxCorners>;
using KeyHash = CornerKeyHash;

Key zone_key(const float corner[][3], int n) { return corner_key<kMaxCorners>(corner, n); }

// A zone of a block: quad zones by their place in the material array.
struct ZoneRef {
    // Tells which of the two block lists the number below counts in, as quad and ucd blocks are
    // numbered apart.
    bool quad;
    int block;
    // For a quad block the number made by QuadShape::pack, not the index into matlist; for a ucd
    // block the zone's number in its own list.
    long zone;
};

// A quad block's geometry: real zones lo..hi - 1 per axis, zone dims, the
// material's strides.
struct QuadShape {
    const DBquadmesh *m = nullptr;
    const DBmaterial *mat = nullptr;
    int nd = 0;
    // The defaults make a 2-D block one real zone thick on the third axis, so loops over three
    // axes serve both cases.
    int lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1}, zd[3] = {1, 1, 1};

    // Whether the block can be looked at: float coordinates, a material
    // whose dimensions are the mesh's zones, a real zone at least.
    bool set(const QMD *q)
    {
        m = q ? q->mesh : nullptr;
        mat = q ? q->mat : nullptr;
        // The pointers are already set when this fails, so the other methods may be used only
        // after set returned true.
        if (!m || !mat || !mat->matlist || m->datatype != DB_FLOAT || m->ndims < 2 || m->ndims > 3 ||
            mat->ndims != m->ndims)
            return false;
        nd = m->ndims;
        for (int a = 0; a < nd; a++) {
            if (!m->coords[a] || mat->dims[a] != m->dims[a] - 1 || m->min_index[a] < 0 ||
                m->max_index[a] >= m->dims[a] || m->max_index[a] <= m->min_index[a])
                return false;
            // The index range counts nodes, and the last real node is also one past the last real
            // zone: nodes 1 to 5 are zones 1 to 4, so lo = 1 and hi = 5.
            lo[a] = m->min_index[a], hi[a] = m->max_index[a], zd[a] = mat->dims[a];
        }
        return true;
    }
    bool ghosts() const
    {
        for (int a = 0; a < nd; a++)
            if (lo[a] > 0 || hi[a] < zd[a]) return true;
        return false;
    }
    bool real(const int *idx) const
    {
        for (int a = 0; a < nd; a++)
            if (idx[a] < lo[a] || idx[a] >= hi[a]) return false;
        return true;
    }
    // The place in matlist, by the material's own strides. It need not equal pack, which numbers
    // zones by the dimensions alone, so the two must not be mixed.
    long entry(const int *idx) const
    {
        long at = 0;
        for (int a = 0; a < nd; a++) at += static_cast<long>(idx[a]) * mat->stride[a];
        return at;
    }
    // The reverse of pack. With 5 by 4 zones, number 13 is (3, 2), and pack gives 2 * 5 + 3 = 13
    // again. A 2-D block gets 0 as its third index.
    void unpack(long z, int *idx) const
    {
        idx[2] = 0;
        for (int a = 0; a < nd; a++) {
            idx[a] = static_cast<int>(z % zd[a]);
            z /= zd[a];
        }
    }
    long pack(const int *idx) const
    {
        long z = 0;
        for (int a = nd - 1; a >= 0; a--) z = z * zd[a] + idx[a];
        return z;
    }
    // Gathers the zone's corner positions, the bits of e choosing the low or high node on each
    // axis: e = 5 is one node on in the first and third. A collinear mesh is read axis by axis, so
    // its zones can match those of a mesh with full coordinates.
    Key key(const int *idx) const
    {
        float c[kMaxCorners][3];
        const int n = nd == 3 ? 8 : 4;
        const bool rect = m->coordtype == DB_COLLINEAR;
        for (int e = 0; e < n; e++) {
            int node[3] = {idx[0] + (e & 1), idx[1] + ((e >> 1) & 1), nd == 3 ? idx[2] + ((e >> 2) & 1) : 0};
            const long at = node[0] + static_cast<long>(m->dims[0]) *
                                          (node[1] + (nd == 3 ? static_cast<long>(m->dims[1]) * node[2] : 0));
            for (int a = 0; a < 3; a++) {
                const float *x = a < nd ? static_cast<const float *>(m->coords[a]) : nullptr;
                // An axis the mesh lacks counts as 0, as in UcdShape::key, so 2-D zones of both
                // kinds can match.
                c[e][a] = !x ? 0.0f : rect ? x[node[a]] : x[at];
            }
        }
        return zone_key(c, n);
    }
    // Calls fn(zone) for the zones of the band one zone wide on either
    // side of the real zones' boundary that inside says (real ones or
    // ghost ones).
    template <class Fn>
    void band(bool inside, Fn fn) const
    {
        int from[3] = {0, 0, 0}, to[3] = {1, 1, 1};
        // The real box widened by one zone and cut to the zones there are. With real zones 1 to 4
        // of 0 to 7 it spans 0 to 5.
        for (int a = 0; a < nd; a++) from[a] = std::max(lo[a] - 1, 0), to[a] = std::min(hi[a] + 1, zd[a]);
        int idx[3] = {0, 0, 0};
        for (idx[2] = from[2]; idx[2] < to[2]; idx[2]++)
            for (idx[1] = from[1]; idx[1] < to[1]; idx[1]++)
                for (idx[0] = from[0]; idx[0] < to[0]; idx[0]++) {
                    if (real(idx) != inside) continue;
                    // A ghost zone inside the widened box is in the band already, corner ones
                    // included; a real zone must also touch a side of the real box.
                    bool edge = !inside;
                    for (int a = 0; a < nd && !edge; a++) edge = idx[a] == lo[a] || idx[a] == hi[a] - 1;
                    if (edge) fn(pack(idx), idx);
                }
    }
};

// A ucd block's zones: solid or flat zones of at most kMaxCorners nodes;
// no polyhedra.
struct UcdShape {
    const DBucdmesh *m = nullptr;
    const DBzonelist *zl = nullptr;
    const DBmaterial *mat = nullptr;

    bool set(const UMD *u)
    {
        m = u ? u->mesh : nullptr;
        zl = m ? m->zones : nullptr;
        mat = u ? u->mat : nullptr;
        // The material must cover at least the zones of the list, since zone numbers index matlist
        // directly.
        if (!m || !zl || !zl->nodelist || !mat || !mat->matlist || m->datatype != DB_FLOAT ||
            m->ndims < 2 || m->ndims > 3 || mat->dims[0] < zl->nzones)
            return false;
        for (int a = 0; a < m->ndims; a++)
            if (!m->coords[a]) return false;
        ZoneWalk walk(zl);
        long zones = 0;
        for (ZoneGroup g; walk.next(&g);) {
            if (g.polyhedral || g.size > kMaxCorners) return false;
            // Every node number is checked once here; key and the loops over nodes in the
            // constructor then index without a test.
            for (long k = g.start; k < g.start + g.length; k++)
                if (zl->nodelist[k] < 0 || zl->nodelist[k] >= m->nnodes) return false;
            zones += g.count;
        }
        // The groups must not hold more zones than nzones, or a zone number could pass the end of
        // matlist.
        return !walk.bad() && zones <= zl->nzones;
    }
    // Both ends are included here, unlike the range of QuadShape, whose hi is one past the last.
    bool real(long z) const { return z >= zl->min_index && z <= zl->max_index; }
    Key key(const int *nodes, int n) const
    {
        float c[kMaxCorners][3];
        for (int e = 0; e < n; e++)
            for (int a = 0; a < 3; a++)
                c[e][a] = a < m->ndims ? static_cast<const float *>(m->coords[a])[nodes[e]] : 0.0f;
        return zone_key(c, n);
    }
};

}  // namespace

// One block's rewritten data. mat and zl are plain structs whose pointers lead into the vectors
// beside them, so those vectors must not grow once the pointers are set.
struct MirGhosts::Block {
    DBmaterial mat{};
    std::vector<int> matlist, mix_mat, mix_next, mix_zone;
    std::vector<float> mix_vf;
    // Set for ucd blocks once their new list is complete; quad blocks leave it false.
    bool has_zones = false;
    // The real zones and the sides that seams extend, hi one past the last.
    int cover_lo[3] = {0, 0, 0}, cover_hi[3] = {1, 1, 1};  // quad blocks
    DBzonelist zl{};
    // zone_of gives, for each place in the new list, the zone's number in the block's own list.
    std::vector<int> shapecnt, shapesize, shapetype, nodelist, zone_of;
    DBfacelist *faces = nullptr;
    // The ghost zones another block holds, by zone.
    std::unordered_map<long, ZoneRef> seams;

    Block() = default;
    // A copy's mat and zl would point into the other object's vectors, and both would free the
    // same faces.
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    ~Block()
    {
        if (faces) DBFreeFacelist(faces);
    }

    // The copy of src's material arrays that the rewrite below fills.
    void start(const DBmaterial *src)
    {
        // A shallow copy: the pointers still lead to src until finish replaces them.
        mat = *src;
        if (src->mixlen > 0 && src->mix_mat && src->mix_next && src->mix_vf) {
            // The old chains keep their places at the front, so the negative entries of the
            // block's own zones stay valid unchanged; chains from other blocks go behind them.
            mix_mat.assign(src->mix_mat, src->mix_mat + src->mixlen);
            mix_next.assign(src->mix_next, src->mix_next + src->mixlen);
            // The mix arrays grow side by side in take, so this one is filled even when the source
            // has none.
            if (src->mix_zone) mix_zone.assign(src->mix_zone, src->mix_zone + src->mixlen);
            else mix_zone.assign(static_cast<size_t>(src->mixlen), 0);
            // Fractions become float here and in take, whatever the source held, which is why
            // finish can set DB_FLOAT.
            for (int k = 0; k < src->mixlen; k++)
                mix_vf.push_back(src->datatype == DB_DOUBLE ? static_cast<float>(static_cast<const double *>(src->mix_vf)[k])
                                                            : static_cast<const float *>(src->mix_vf)[k]);
        }
    }
    // The entry of zone `zone` of material src, as an entry of this copy:
    // a mixed zone's chain is appended.
    int take(const DBmaterial *src, long zone, long own_zone)
    {
        const int e = src->matlist[zone];
        // A single material is passed on as it is. A mixed entry without chain arrays cannot be
        // followed and becomes 0, no material.
        if (e >= 0 || !src->mix_mat || !src->mix_next || !src->mix_vf) return e < 0 ? 0 : e;
        const int first = static_cast<int>(mix_mat.size());
        int guard = 0;
        // The chain's numbers count from 1 and 0 ends it, since k then becomes -1. guard stops a
        // chain that loops back on itself.
        for (long k = -static_cast<long>(e) - 1; k >= 0 && k < src->mixlen && guard <= src->mixlen;
             k = src->mix_next[k] - 1, guard++) {
            // The element before is linked to the one about to be added. With 10 elements present,
            // a chain of two goes to places 10 and 11, the first pointing to 12 and the second to
            // 0, and the entry returned is -11.
            if (mix_mat.size() > static_cast<size_t>(first)) mix_next.back() = static_cast<int>(mix_mat.size()) + 1;
            mix_mat.push_back(src->mix_mat[k]);
            mix_vf.push_back(src->datatype == DB_DOUBLE ? static_cast<float>(static_cast<const double *>(src->mix_vf)[k])
                                                        : static_cast<const float *>(src->mix_vf)[k]);
            mix_next.push_back(0);
            mix_zone.push_back(static_cast<int>(own_zone));
        }
        // A chain whose start lies outside the arrays adds nothing and gives 0.
        return static_cast<int>(mix_mat.size()) > first ? -(first + 1) : 0;
    }
    // Must come after the last take: appending may move the vectors and leave earlier pointers
    // hanging.
    void finish()
    {
        mat.matlist = matlist.data();
        mat.mixlen = static_cast<int>(mix_mat.size());
        if (mat.mixlen > 0) {
            mat.mix_mat = mix_mat.data();
            mat.mix_next = mix_next.data();
            mat.mix_zone = mix_zone.data();
            mat.mix_vf = mix_vf.data();
            mat.datatype = DB_FLOAT;
        }
    }
};

MirGhosts::MirGhosts(const MWD *mwd) : mwd_(mwd)
{
    if (!mwd) return;
    const int nq = std::max(mwd->nqmesh, 0), nu = std::max(mwd->numesh, 0);
    quad_.resize(static_cast<size_t>(nq));
    ucd_.resize(static_cast<size_t>(nu));
    std::vector<QuadShape> qs(static_cast<size_t>(nq));
    std::vector<UcdShape> us(static_cast<size_t>(nu));
    std::vector<char> qok(static_cast<size_t>(nq)), uok(static_cast<size_t>(nu));
    bool any = false;
    for (int b = 0; b < nq; b++) {
        // qok and uok record which blocks may be read at all. One without ghost zones gets no
        // Block but can still be a source for the others.
        qok[b] = qs[b].set(mwd->qmd[b]);
        if (qok[b] && qs[b].ghosts()) quad_[b].reset(new Block), any = true;
    }
    for (int b = 0; b < nu; b++) {
        uok[b] = us[b].set(mwd->umd[b]);
        if (uok[b] && UM_HasGhostZones(us[b].zl)) ucd_[b].reset(new Block), any = true;
    }
    // With no ghost zones to rewrite the accessors give every block's own data.
    if (!any) return;

    // A single block has no other to match, but its ghost zones are still rewritten below.
    if (nq + nu > 1) {
        // The ghost zones beside the real ones, by their corners; then the
        // real zones of every other block that have the same corners.
        std::unordered_multimap<Key, ZoneRef, KeyHash> ghosts;
        for (int b = 0; b < nq; b++)
            if (quad_[b])
                qs[b].band(false, [&](long z, const int *idx) { ghosts.emplace(qs[b].key(idx), ZoneRef{true, b, z}); });
        for (int b = 0; b < nu; b++) {
            if (!ucd_[b]) continue;
            const UcdShape &s = us[b];
            // Marks the nodes of real zones. The marking pass has to finish before the next one,
            // because a ghost zone may stand in the list ahead of the real zone it touches.
            std::vector<char> real_node(static_cast<size_t>(std::max(s.m->nnodes, 0)), 0);
            for_each_zone(ZoneWalk(s.zl), [&](long z, const int *nodes, int n) {
                if (s.real(z))
                    for (int c = 0; c < n; c++) real_node[static_cast<size_t>(nodes[c])] = 1;
            });
            for_each_zone(ZoneWalk(s.zl), [&](long z, const int *nodes, int n) {
                if (s.real(z) || n < 1) return;
                bool beside = false;
                for (int c = 0; c < n && !beside; c++) beside = real_node[static_cast<size_t>(nodes[c])];
                if (beside) ghosts.emplace(s.key(nodes, n), ZoneRef{false, b, z});
            });
        }
        auto match = [&](const Key &k, const ZoneRef &source) {
            auto range = ghosts.equal_range(k);
            for (auto it = range.first; it != range.second; ++it) {
                const ZoneRef &g = it->second;
                // A block's own real zones do not stand in for its ghosts.
                if (g.quad == source.quad && g.block == source.block) continue;
                Block *into = (g.quad ? quad_ : ucd_)[static_cast<size_t>(g.block)].get();
                // emplace keeps an entry already there, so when several blocks hold the same real
                // zone the first one offered wins: quad blocks before ucd blocks, each in number
                // order.
                into->seams.emplace(g.zone, source);
            }
        };
        if (!ghosts.empty()) {
            // Of a quad block only the outermost real zones are offered; a ucd block has no such
            // simple border, so all its real zones are.
            for (int b = 0; b < nq; b++)
                if (qok[b])
                    qs[b].band(true, [&](long z, const int *idx) { match(qs[b].key(idx), ZoneRef{true, b, z}); });
            for (int b = 0; b < nu; b++)
                if (uok[b])
                    for_each_zone(ZoneWalk(us[b].zl), [&](long z, const int *nodes, int n) {
                        if (us[b].real(z) && n > 0) match(us[b].key(nodes, n), ZoneRef{false, b, z});
                    });
        }
    }

    // The entry a zone of another block gives.
    auto source_entry = [&](Block &into, const ZoneRef &src, long own_zone) {
        // A quad source is numbered by pack and has to be turned into a matlist index first; a ucd
        // number is that index already. own_zone is the place in the receiving block and is stored
        // with the copied chain.
        if (src.quad) {
            const QuadShape &s = qs[static_cast<size_t>(src.block)];
            int idx[3];
            s.unpack(src.zone, idx);
            return into.take(s.mat, s.entry(idx), own_zone);
        }
        return into.take(us[static_cast<size_t>(src.block)].mat, src.zone, own_zone);
    };

    for (int b = 0; b < nq; b++) {
        Block *blk = quad_[b].get();
        if (!blk) continue;
        const QuadShape &s = qs[b];
        blk->start(s.mat);
        long total = 1;
        for (int a = 0; a < s.nd; a++) total *= s.zd[a];
        // Starts from the block's own entries, so the real zones keep theirs and only ghost zones
        // are overwritten.
        blk->matlist.assign(s.mat->matlist, s.mat->matlist + total);
        // The ghost zones at seams first; a side of the real zones beyond
        // which they lie is no side of the mesh.
        int cover_lo[3] = {s.lo[0], s.lo[1], s.lo[2]}, cover_hi[3] = {s.hi[0], s.hi[1], s.hi[2]};
        for (const auto &seam : blk->seams) {
            int idx[3];
            s.unpack(seam.first, idx);
            const long at = s.entry(idx);
            blk->matlist[static_cast<size_t>(at)] = source_entry(*blk, seam.second, at);
            links_.push_back({true, b, seam.first, seam.second.quad, seam.second.block, seam.second.zone});
            for (int a = 0; a < s.nd; a++) {
                bool across = true;  // only this index lies beyond the real zones
                for (int o = 0; o < s.nd; o++)
                    if (o != a) across = across && idx[o] >= s.lo[o] && idx[o] < s.hi[o];
                // A ghost zone off an edge or corner lies beyond on two axes or more and moves no
                // side of the cover.
                if (!across) continue;
                // With real zones 1 to 4, a seam at index 0 lowers cover_lo to 0 and one at index
                // 5 raises cover_hi to 6.
                if (idx[a] == s.lo[a] - 1) cover_lo[a] = s.lo[a] - 1;
                if (idx[a] == s.hi[a]) cover_hi[a] = s.hi[a] + 1;
            }
        }
        std::copy(cover_lo, cover_lo + 3, blk->cover_lo);
        std::copy(cover_hi, cover_hi + 3, blk->cover_hi);
        // Every other ghost zone takes the entry of the zone nearest to it
        // among the real zones and those at seams, as the clamped zones
        // beyond a block's sides do.
        int idx[3] = {0, 0, 0};
        for (idx[2] = 0; idx[2] < (s.nd == 3 ? s.zd[2] : 1); idx[2]++)
            for (idx[1] = 0; idx[1] < s.zd[1]; idx[1]++)
                for (idx[0] = 0; idx[0] < s.zd[0]; idx[0]++) {
                    // Real zones and those at seams already have their final entries.
                    if (s.real(idx) || blk->seams.count(s.pack(idx))) continue;
                    int near[3] = {0, 0, 0};
                    // With real zones 1 to 4 and cover_hi = 6, a ghost zone at index 7 takes from
                    // index 5, the seam zone, rather than from 4.
                    for (int a = 0; a < s.nd; a++) near[a] = std::min(std::max(idx[a], cover_lo[a]), cover_hi[a] - 1);
                    // A seam may cover only part of a side, so the clamped place can be a ghost
                    // zone with no seam; then the nearest real zone is taken instead.
                    if (!s.real(near) && !blk->seams.count(s.pack(near)))
                        for (int a = 0; a < s.nd; a++) near[a] = std::min(std::max(idx[a], s.lo[a]), s.hi[a] - 1);
                    // near is real or at a seam by now, and neither changes in this loop, so the
                    // order of the ghost zones does not matter. A mixed entry shares the chain
                    // instead of adding a copy.
                    blk->matlist[static_cast<size_t>(s.entry(idx))] = blk->matlist[static_cast<size_t>(s.entry(near))];
                    const auto seam = blk->seams.find(s.pack(near));
                    // The link leads to what near stands for, so its source is a real zone and not
                    // another ghost.
                    const ZoneRef src = seam != blk->seams.end() ? seam->second : ZoneRef{true, b, s.pack(near)};
                    links_.push_back({true, b, s.pack(idx), src.quad, src.block, src.zone});
                }
        blk->finish();
    }

    for (int b = 0; b < nu; b++) {
        Block *blk = ucd_[b].get();
        if (!blk) continue;
        const UcdShape &s = us[b];
        blk->start(s.mat);
        // Real zones group by group, then the ghost zones at seams.
        for (int pass = 0; pass < 2; pass++) {
            ZoneWalk walk(s.zl);
            for (ZoneGroup g; walk.next(&g);) {
                int count = 0;
                for (int k = 0; k < g.count; k++) {
                    const long z = g.first_zone + k;
                    const bool real = s.real(z);
                    // Ghost zones without a seam are taken in neither pass and so drop out of the
                    // new list.
                    const auto seam = real ? blk->seams.end() : blk->seams.find(z);
                    if (pass == 0 ? !real : seam == blk->seams.end()) continue;
                    const int *nodes = g.zone_nodes(s.zl->nodelist, k);
                    blk->nodelist.insert(blk->nodelist.end(), nodes, nodes + g.size);
                    // The place this zone is about to get in the new list; links and copied chains
                    // name it by that.
                    const long own = static_cast<long>(blk->zone_of.size());
                    blk->zone_of.push_back(static_cast<int>(z));
                    // A real zone's entry is copied unchanged, as start kept the chains where they
                    // were.
                    blk->matlist.push_back(real ? s.mat->matlist[z] : source_entry(*blk, seam->second, own));
                    if (!real)
                        links_.push_back({false, b, own, seam->second.quad, seam->second.block, seam->second.zone});
                    count++;
                }
                // A group may be split between the passes: of 10 zones with 7 real and 2 at seams,
                // a shape of 7 comes first and one of 2 after all the real zones. A group that
                // gives none leaves no shape.
                if (count == 0) continue;
                blk->shapecnt.push_back(count);
                blk->shapesize.push_back(g.size);
                blk->shapetype.push_back(s.zl->shapetype ? g.type : 0);
            }
            // Only real zones are in the list at this point, so its end is the last real one; with
            // none it is -1.
            if (pass == 0) blk->zl.max_index = static_cast<int>(blk->zone_of.size()) - 1;
        }
        // The ghost zones stand together at the end, so their count is enough to tell the face
        // list call which zones to leave out.
        const int nzones = static_cast<int>(blk->zone_of.size()), nreal = blk->zl.max_index + 1;
        DBzonelist &zl = blk->zl;
        zl.ndims = s.zl->ndims;
        zl.nzones = nzones;
        zl.nshapes = static_cast<int>(blk->shapecnt.size());
        // Pointers are taken only now that both passes are over and the vectors no longer grow.
        zl.shapecnt = blk->shapecnt.data();
        zl.shapesize = blk->shapesize.data();
        // A list without shape types stays one: the zeros stored in their place are not handed on.
        zl.shapetype = s.zl->shapetype ? blk->shapetype.data() : nullptr;
        zl.nodelist = blk->nodelist.data();
        zl.lnodelist = static_cast<int>(blk->nodelist.size());
        zl.origin = s.zl->origin;
        zl.min_index = 0;
        zl.zoneno = zl.gzoneno = nullptr;
        blk->has_zones = true;
        blk->finish();
        blk->mat.ndims = 1;
        // The material is now a plain row as long as the new list, whatever shape the source's
        // had.
        blk->mat.dims[0] = nzones;
        blk->mat.dims[1] = blk->mat.dims[2] = 1;
        blk->mat.stride[0] = 1;
        blk->mat.stride[1] = blk->mat.stride[2] = nzones;
        // Faces are rebuilt only where the mesh had some, and only for solid zones of known types.
        if (s.m->faces && zl.ndims == 3 && zl.shapetype && nzones > 0) {
            // The faces no other zone of the list shares, of real zones.
            blk->faces = DBMakeExternalFacelist2(zl.nodelist, s.m->nnodes, 0, nzones - nreal, 0, zl.shapetype,
                                                 zl.shapesize, zl.shapecnt, zl.nshapes, nullptr, 0);
            if (blk->faces) blk->faces->origin = 0;
        }
    }

    // The real zones of ucd blocks, found by their numbers in the block's
    // own list, by their places in the list the interfaces take.
    std::vector<std::vector<long>> place_of(static_cast<size_t>(nu));
    for (Link &l : links_) {
        if (l.source_quad) continue;
        const Block *src = ucd_[static_cast<size_t>(l.source_block)].get();
        // A source block with no copy is used through its own list, so its numbers already fit.
        if (!src || !src->has_zones) continue;
        std::vector<long> &place = place_of[static_cast<size_t>(l.source_block)];
        // Built once per source block, at the first link that needs it, and kept for the others.
        if (place.empty()) {
            const long own = std::max(us[static_cast<size_t>(l.source_block)].zl->nzones, 0);
            // -1 marks a zone that the new list lacks. If the block's first group opens with ghost
            // zones 0 and 1, its real zone 2 maps to place 0.
            place.assign(static_cast<size_t>(own), -1);
            for (size_t k = 0; k < src->zone_of.size(); k++)
                if (src->zone_of[k] >= 0 && src->zone_of[k] < own)
                    place[static_cast<size_t>(src->zone_of[k])] = static_cast<long>(k);
        }
        l.source_zone = l.source_zone >= 0 && l.source_zone < static_cast<long>(place.size())
                            ? place[static_cast<size_t>(l.source_zone)]
                            : -1;
    }
    // Links whose source has no place would name no zone, so they go.
    links_.erase(std::remove_if(links_.begin(), links_.end(), [](const Link &l) { return l.source_zone < 0; }),
                 links_.end());
}

// Defined here, where Block is a complete type, as destroying the owned blocks needs.
MirGhosts::~MirGhosts() = default;

const DBmaterial *MirGhosts::quad_material(int b) const
{
    if (!mwd_ || b < 0 || b >= mwd_->nqmesh) return nullptr;
    const Block *blk = b < static_cast<int>(quad_.size()) ? quad_[b].get() : nullptr;
    // Without a copy the block's own record is read directly, so it must exist; the same holds in
    // quad_cover and ucd.
    return blk ? &blk->mat : mwd_->qmd[b]->mat;
}

// The zones of block b with entries of their own, the real ones and the sides at seams, hi one
// past the last. Axes the mesh lacks give 0 to 1, as does an unknown block.
void MirGhosts::quad_cover(int b, int lo[3], int hi[3]) const
{
    for (int a = 0; a < 3; a++) lo[a] = 0, hi[a] = 1;
    if (!mwd_ || b < 0 || b >= mwd_->nqmesh || !mwd_->qmd[b]->mesh) return;
    const Block *blk = b < static_cast<int>(quad_.size()) ? quad_[b].get() : nullptr;
    const DBquadmesh *m = mwd_->qmd[b]->mesh;
    for (int a = 0; a < m->ndims && a < 3; a++) {
        lo[a] = blk ? blk->cover_lo[a] : m->min_index[a];
        // max_index is a node number and serves as one past the last real zone.
        hi[a] = blk ? blk->cover_hi[a] : m->max_index[a];
    }
}

// Looks past the ghost layer: finds the real zone that ghost zone idx stands for and steps dir
// zones along axis in the block that holds it. out may be written even when the result is false,
// *block only on success.
bool MirGhosts::quad_beyond(int b, const int idx[3], int axis, int dir, int *block, int out[3]) const
{
    if (!mwd_ || b < 0 || b >= mwd_->nqmesh || axis < 0 || axis > 2) return false;
    const Block *blk = b < static_cast<int>(quad_.size()) ? quad_[b].get() : nullptr;
    QuadShape own, src;
    // The shapes of the constructor are gone, so they are set again here.
    if (!blk || !own.set(mwd_->qmd[b])) return false;
    for (int a = 0; a < own.nd; a++)
        if (idx[a] < 0 || idx[a] >= own.zd[a]) return false;
    const auto seam = blk->seams.find(own.pack(idx));
    // Only a ghost zone with a seam of its own counts, not one that merely took its neighbour's
    // entry, and the source must be a quad block for indices to mean anything.
    if (seam == blk->seams.end() || !seam->second.quad || !src.set(mwd_->qmd[seam->second.block])) return false;
    src.unpack(seam->second.zone, out);
    // The step uses the same axis number in the source block's own indices. From source zone (0,
    // 3), axis 0 and dir 1 give (1, 3).
    out[axis] += dir;
    if (axis >= src.nd || out[axis] < 0 || out[axis] >= src.zd[axis]) return false;
    *block = seam->second.block;
    return true;
}

MirGhosts::Ucd MirGhosts::ucd(int b) const
{
    Ucd u = {nullptr, nullptr, nullptr, nullptr};
    if (!mwd_ || b < 0 || b >= mwd_->numesh) return u;
    const UMD *own = mwd_->umd[b];
    const Block *blk = b < static_cast<int>(ucd_.size()) ? ucd_[b].get() : nullptr;
    // The block's own data, with zone_of left null: zone numbers are then those of its own list.
    if (!blk || !blk->has_zones) {
        u.zones = own->mesh ? own->mesh->zones : nullptr;
        u.faces = own->mesh ? own->mesh->faces : nullptr;
        u.mat = own->mat;
        return u;
    }
    u.zones = &blk->zl;
    u.faces = blk->faces;
    u.mat = &blk->mat;
    // Leads from a place in the new list back to the zone's number in the block's own list, which
    // values stored by zone need.
    u.zone_of = blk->zone_of.data();
    return u;
}
