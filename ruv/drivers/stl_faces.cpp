/*
 * Faces and pieces: each face of the frame once, the walls between the
 * closed surfaces of one source left out, and the faces that touching
 * closed pieces share left out by the count of how each holds them.
 */
#include "ruv/drivers/stl_builder.h"

#include <algorithm>
#include <unordered_map>

namespace stl_build {

/* The connected piece of facets around root, over the edges two facets
 * share, each wound alike with the root (s.flip set) and marked seen;
 * `edges` are those of s.  *manifold is false when an edge of the piece
 * has other than two uses. */
void Builder::grow_piece(Solid &s, int root, bool *manifold)
{
    piece.clear();
    queue.assign(1, root);
    seen[root] = 1;
    *manifold = true;
    while (!queue.empty()) {
        int f = queue.back();
        queue.pop_back();
        piece.push_back(f);
        for (int k = 0; k < 3; k++) {
            const int mine = 3 * f + k, other = edges.twin[mine];
            if (other < 0) {
                *manifold = false;
                continue;
            }
            const int g = other / 3;
            if (seen[g])
                continue;
            /* Wound alike, the two run their shared edge opposite ways. */
            s.flip[g] = s.flip[f] ^ (rising(s, mine) == rising(s, other));
            seen[g] = 1;
            queue.push_back(g);
        }
    }
}

/* Two closed surfaces of one source that touch each post the faces they
 * share (zones whose face lists both give a face they share, wound alike
 * or not).  Such a wall lies inside the solid the two make together and is
 * left out: a sheet of faces posted more than once whose every rim edge is
 * also an edge of two faces posted once. */
void Builder::remove_walls(Solid &s)
{
    const int n = static_cast<int>(s.size());
    edges.build(s);
    seen.assign(n, 0);
    drop.assign(n, 0);
    for (int root = 0; root < n; root++) {
        if (!s.both[root] || seen[root])
            continue;
        sheet.clear();
        queue.assign(1, root);
        seen[root] = 1;
        bool wall = true, rim = false;
        while (!queue.empty()) {
            int f = queue.back();
            queue.pop_back();
            sheet.push_back(f);
            for (int k = 0; k < 3; k++) {
                const int e = edges.of_half[3 * f + k];
                const int *u = edges.uses(e);
                const int count = edges.count(e);
                int others_once = 0, others_both = 0;
                for (int x = 0; x < count; x++)
                    if (u[x] / 3 != f)
                        (s.both[u[x] / 3] ? others_both : others_once)++;
                if (count == 2 && others_both == 1) {
                    int g = u[0] / 3 == f ? u[1] / 3 : u[0] / 3;
                    if (!seen[g])
                        seen[g] = 1, queue.push_back(g);
                    continue;
                }
                rim = true;
                if (others_once < 2)
                    wall = false;
            }
        }
        if (wall && rim)
            for (int f : sheet)
                drop[f] = 1;
    }
    s.drop(drop);
    std::fill(s.flip.begin(), s.flip.end(), 0);
}

/* The facets to write.  Each source's faces are found, walls between its
 * own closed surfaces left out, and its closed pieces wound outward; a
 * face then counts +1 for each closed piece that holds it wound as first
 * posted and -1 for each that holds it wound the other way.  A face shared
 * by two closed pieces that touch counts 0 and lies inside the solid they
 * make; faces of open pieces are kept as they are. */
void Builder::frame_faces(Solid &out)
{
    const StlArray<StlFacet> &facets = *pending;
    const StlArray<int> &vertex = vertex_of;
    /* The faces: the facets whose three corners differ, by their corners in
     * ascending order, numbered in the order first posted. */
    live.clear();
    face_key.clear();
    for (auto *v : {&live, &face_facet, &face_first, &entries.facet, &entries.closed, &entries.face})
        v->reserve(facets.size());
    for (auto *v : {&face_key, &entries.corner}) v->reserve(facets.size());
    entries.both.reserve(facets.size());
    entries.flip.reserve(facets.size());
    entry_link.reserve(facets.size());
    for (std::size_t f = 0; f < facets.size(); f++) {
        std::array<int, 3> key = {vertex[3 * f], vertex[3 * f + 1], vertex[3 * f + 2]};
        if (key[0] == key[1] || key[1] == key[2] || key[2] == key[0])
            continue;
        std::sort(key.begin(), key.end());
        live.push_back(static_cast<int>(f));
        face_key.push_back(key);
    }
    sort_by(
        live.size(), [&](int i) { return face_key[i][0]; },
        [&](int i) { return static_cast<long long>(face_key[i][1]) << 32 | static_cast<unsigned>(face_key[i][2]); },
        order, edges.count_);
    face_of.resize(live.size());
    for (std::size_t x = 0; x < order.size(); x++)  /* the first of each run of one face */
        face_of[order[x]] = x > 0 && face_key[order[x]] == face_key[order[x - 1]] ? face_of[order[x - 1]] : order[x];
    face_facet.clear();
    face_first.clear();
    entries.clear();
    entry_link.clear();
    std::unordered_map<int, int> source_at;
    int last_source = 0, last_at = -1;
    for (std::size_t i = 0; i < live.size(); i++) {
        const int f = live[i];
        const std::array<int, 3> c = {vertex[3 * f], vertex[3 * f + 1], vertex[3 * f + 2]};
        int face;
        if (face_of[i] == static_cast<int>(i)) {
            face = static_cast<int>(face_facet.size());
            face_facet.push_back(f);
            face_first.push_back(-1);
        } else {
            face = face_of[face_of[i]];
        }
        face_of[i] = face;
        const int source = facets[f].source;
        if (last_at < 0 || source != last_source) {
            auto sat = source_at.emplace(source, static_cast<int>(source_at.size()));
            last_source = source;
            last_at = sat.first->second;
        }
        /* A face this source posted before is posted more than once. */
        int e = face_first[face], prev = -1;
        while (e >= 0 && entry_link[e].source != last_at) prev = e, e = entry_link[e].next;
        if (e >= 0) {
            entries.both[e] = 1;
            continue;
        }
        const int at = static_cast<int>(entries.size());
        entries.push(f, c, 0, 0, -1, face);
        entry_link.push_back({last_at, -1});
        if (prev >= 0)
            entry_link[prev].next = at;
        else
            face_first[face] = at;
    }
    /* The entries of each source together, in the order posted. */
    const int sources = static_cast<int>(source_at.size());
    source_start.assign(sources + 1, 0);
    for (const Entry &e : entry_link) source_start[e.source + 1]++;
    for (int s = 0; s < sources; s++) source_start[s + 1] += source_start[s];
    by_source.resize(entries.size());
    {
        StlArray<int> &fill = edges.count_;
        fill.assign(source_start.begin(), source_start.end() - 1);
        for (std::size_t e = 0; e < entries.size(); e++) by_source[fill[entry_link[e].source]++] = static_cast<int>(e);
    }

    const std::size_t nfaces = face_facet.size();
    /* The corners of face g as first posted. */
    auto first_posting = [&](int g) {
        const int f = face_facet[g];
        return std::array<int, 3>{vertex[3 * f], vertex[3 * f + 1], vertex[3 * f + 2]};
    };
    net.assign(nfaces, 0);
    closed_in.assign(nfaces, -1);
    open_in.assign(nfaces, 0);
    int pieces = 0;
    for (int source = 0; source < sources; source++) {
        /* A frame of one source needs no copy of it. */
        Solid &s = sources == 1 ? entries : src;
        if (sources > 1) {
            src.clear();
            for (int x = source_start[source]; x < source_start[source + 1]; x++) {
                const int e = by_source[x];
                src.push(entries.facet[e], entries.corner[e], entries.both[e], 0, -1, entries.face[e]);
            }
        }
        if (std::find(s.both.begin(), s.both.end(), 1) != s.both.end())
            remove_walls(s);
        each_piece(s, [&](bool) {
            /* Closed: each edge of the piece is an edge of two of its faces,
             * run once each way.  The twin of a half-edge is in the piece;
             * the uses in the piece of an edge of other than two uses are
             * counted. */
            bool closed = true;
            odd_uses.clear();
            for (int f : piece)
                for (int k = 0; k < 3; k++) {
                    const int h = 3 * f + k, t = edges.twin[h];
                    const bool up = rising(s, h) != (s.flip[f] != 0);
                    if (t >= 0)
                        closed = closed && up != (rising(s, t) != (s.flip[t / 3] != 0));
                    else
                        odd_uses.push_back({edges.of_half[h], up ? 1 : -1});
                }
            std::sort(odd_uses.begin(), odd_uses.end());
            for (std::size_t x = 0; x < odd_uses.size() && closed;) {
                std::size_t y = x;
                int run = 0;
                for (; y < odd_uses.size() && odd_uses[y].first == odd_uses[x].first; y++) run += odd_uses[y].second;
                closed = y - x == 2 && run == 0;
                x = y;
            }
            if (!closed) {
                for (int f : piece)
                    open_in[s.face[f]] = 1;
                return;
            }
            const bool outward = enclosed_volume(s) >= 0;
            const int id = pieces++;
            for (int f : piece) {
                const int face = s.face[f];
                /* Wound outward, the posting runs as the face's first one? */
                const std::array<int, 3> &c = s.corner[f];
                const bool as_first =
                    alike((s.flip[f] != 0) == outward ? std::array<int, 3>{c[0], c[2], c[1]} : c, first_posting(face));
                net[face] += as_first ? 1 : -1;
                closed_in[face] = id;
            }
        });
    }
    out.clear();
    for (auto *v : {&out.facet, &out.closed, &out.face}) v->reserve(nfaces);
    out.corner.reserve(nfaces);
    out.both.reserve(nfaces);
    out.flip.reserve(nfaces);
    for (std::size_t g = 0; g < nfaces; g++) {
        if (closed_in[g] >= 0 ? net[g] == 0 : !open_in[g])
            continue;
        out.push(face_facet[g], first_posting(static_cast<int>(g)), 0, closed_in[g] >= 0 && net[g] < 0 ? 1 : 0, closed_in[g],
                 static_cast<int>(g));
    }
}

}  // namespace stl_build
