/*
 * Faces and pieces: each face of the frame once, the walls between the
 * closed surfaces of one source left out, and the faces that touching
 * closed pieces share left out by the count of how each holds them.
 */
#include "ruv/drivers/stl_builder.h"
#include "ruv/drivers/stl_sort.h"
#include "ruv/drivers/stl_threads.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace stl_build {

/* Two closed surfaces of one source that touch each post the faces they
 * share (zones whose face lists both give a face they share, wound alike
 * or not).  Such a wall lies inside the solid the two make together and is
 * left out: a sheet of faces posted more than once whose every rim edge is
 * also an edge of an even number of faces posted once, two at some.  So
 * are two facets that a weld laid on each other (where the third corners
 * of two facets across an edge became one vertex): a fold, whose rim edges
 * are each an edge of two faces posted once or of none.  A sheet posted
 * once for each of its sides, alone or as part of a surface (an edge of
 * one face posted once at each rim edge), stays, once. */
void Walker::remove_walls(Solid &s)
{
    const int n = static_cast<int>(s.size());
    edges.build(s, *frame, lean);
    seen.assign(n, 0);
    drop.assign(n, 0);
    for (int root = 0; root < n; root++) {
        if (!s.both[root] || seen[root])
            continue;
        sheet.clear();
        queue.assign(1, root);
        seen[root] = 1;
        bool wall = true, rim = false, met = false;
        while (!queue.empty()) {
            int f = queue.back();
            queue.pop_back();
            sheet.push_back(f);
            for (int k = 0; k < 3; k++) {
                const int h = 3 * f + k, twin = edges.twin[h];
                int others_once = 0, others_both = 0;
                if (twin >= 0) {
                    (s.both[twin / 3] ? others_both : others_once)++;
                } else {
                    const int e = edges.odd(h), *u = edges.odd_uses(e);
                    for (int x = 0; x < edges.odd_count(e); x++)
                        if (u[x] / 3 != f)
                            (s.both[u[x] / 3] ? others_both : others_once)++;
                }
                if (twin >= 0 && others_both == 1) {
                    const int g = twin / 3;
                    if (!seen[g])
                        seen[g] = 1, queue.push_back(g);
                    continue;
                }
                rim = true;
                if (others_once % 2 != 0)
                    wall = false;
                met = met || others_once >= 2;
            }
        }
        if (wall && rim && met)
            for (int f : sheet)
                drop[f] = 1;
    }
    /* The edges stay those of s where nothing was left out. */
    edges_of = std::find(drop.begin(), drop.end(), 1) == drop.end() ? &s : nullptr;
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
    StlArray<StlFacet> &facets = frame->facet;
    StlArray<int> &run_start = frame->run_start;
    StlArray<uint64_t> &given = frame->given;
    StlArray<uint8_t> &twice = frame->twice;
    /* Facets whose corners do not all differ (welding made them a line or
     * a point) are no faces: they leave the frame, which is not added to
     * yet, each run starting where its first face lands. */
    {
        std::size_t n = 0, run = 0;
        for (std::size_t f = 0; f < facets.size(); f++) {
            for (; run < run_start.size() && static_cast<std::size_t>(run_start[run]) == f; run++)
                run_start[run] = static_cast<int>(n);
            const int *v = facets[f].v;
            if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0])
                continue;
            facets[n] = facets[f];
            if (!given.empty())
                given[n] = given[f];
            if (!twice.empty())
                twice[n] = twice[f];
            n++;
        }
        for (; run < run_start.size(); run++)
            run_start[run] = static_cast<int>(n);
        facets.resize(n);
        if (!given.empty())
            given.resize(n);
        if (!twice.empty())
            twice.resize(n);
    }
    /* The faces, by their corners in ascending order, numbered in the
     * order first posted. */
    const std::size_t nlive = facets.size();
    auto key = [&](int i) {
        const int *v = facets[i].v;
        const int lo = std::min(v[0], v[1]), hi = std::max(v[0], v[1]);
        return std::array<int, 3>{std::min(lo, v[2]), std::max(lo, std::min(hi, v[2])), std::max(hi, v[2])};
    };
    {
        StlArray<int> &count = sort_count;
        sort_by(
            nlive, [&](int i) { return key(i)[0]; },
            [&](int i) {
                const std::array<int, 3> k = key(i);
                return static_cast<long long>(k[1]) << 32 | static_cast<unsigned>(k[2]);
            },
            order, count, face_of);
        done(count, lean);
    }
    /* A face its source posts again (the other side of a face, or a face
     * two of its zones give) is one posting, marked as posted twice: the
     * later postings leave the frame.  `order` holds the last posting kept
     * of each face (by its first), then the new place of each facet. */
    {
        StlArray<int> &last = order;
        std::fill(last.begin(), last.end(), -1);
        drop.assign(nlive, 0);
        std::size_t run = 0;
        int run_first = 0;
        bool repeated = false;
        for (std::size_t i = 0; i < nlive; i++) {
            while (run + 1 < run_start.size() && static_cast<int>(i) >= run_start[run + 1])
                run_first = run_start[++run];
            int &l = last[face_of[i]];
            if (l >= run_first) {
                if (twice.size() < nlive)
                    twice.resize(nlive, 0);
                twice[l] = 1;
                drop[i] = 1;
                repeated = true;
            } else {
                l = static_cast<int>(i);
            }
        }
        if (repeated) {
            std::size_t n = 0, r = 0;
            for (std::size_t i = 0; i < nlive; i++) {
                for (; r < run_start.size() && static_cast<std::size_t>(run_start[r]) == i; r++)
                    run_start[r] = static_cast<int>(n);
                if (drop[i])
                    continue;
                order[i] = static_cast<int>(n);  /* (first postings are kept, and come first) */
                facets[n] = facets[i];
                if (!given.empty())
                    given[n] = given[i];
                if (!twice.empty())
                    twice[n] = twice[i];
                face_of[n] = order[face_of[i]];
                n++;
            }
            for (; r < run_start.size(); r++)
                run_start[r] = static_cast<int>(n);
            for (auto *a : {&facets})
                a->resize(n);
            face_of.resize(n);
            if (!given.empty())
                given.resize(n);
            if (!twice.empty())
                twice.resize(n);
        }
    }
    done(order, lean);
    done(drop, lean);
    const std::size_t nlive_kept = facets.size();
    /* Where no face is posted by two sources, face g is facet g and entry
     * g: the lists that would only say so are left empty (face_facet, and
     * the facet and face of the entries). */
    bool unique = true;
    for (std::size_t i = 0; i < face_of.size() && unique; i++)
        unique = face_of[i] == static_cast<int>(i);
    const bool twice_any = std::find(twice.begin(), twice.end(), 1) != twice.end();
    face_facet.clear();
    face_last.clear();
    entries.clear();
    source_start.clear();
    source_group.clear();
    entries.flip.reserve(nlive_kept);
    if (!unique) {
        entries.facet.reserve(nlive_kept);
        entries.face.reserve(nlive_kept);
    }
    if (!unique || twice_any)
        entries.both.reserve(nlive_kept);
    /* Runs never decrease, so that the entries of each source come
     * together, in the order posted, and an entry of a face from the
     * source posting it now is that face's last. */
    std::size_t run = 0;
    int run_first = -1;
    for (std::size_t i = 0; i < nlive_kept; i++) {
        const int f = static_cast<int>(i);
        if (run_first < 0 || (run + 1 < run_start.size() && f >= run_start[run + 1])) {
            while (run + 1 < run_start.size() && f >= run_start[run + 1])
                run++;
            run_first = run_start[run];
            source_start.push_back(static_cast<int>(entries.size()));
            source_group.push_back(frame->run_group[run]);
        }
        if (unique) {
            entries.flip.push_back(0);
            if (twice_any)
                entries.both.push_back(frame->posted_twice(i) ? 1 : 0);
            continue;
        }
        int face;
        if (face_of[i] == static_cast<int>(i)) {
            face = static_cast<int>(face_facet.size());
            face_facet.push_back(f);
            face_last.push_back(-1);
        } else {
            face = face_of[face_of[i]];
        }
        face_of[i] = face;
        /* A face this source posted before is posted more than once. */
        const int e = face_last[face];
        if (e >= 0 && entries.facet[e] >= run_first) {
            entries.both[e] = 1;
            continue;
        }
        face_last[face] = static_cast<int>(entries.size());
        entries.push_face(f, frame->posted_twice(i) ? 1 : 0, face);
    }
    const int sources = static_cast<int>(source_start.size());
    source_start.push_back(static_cast<int>(entries.size()));
    const std::size_t nfaces = unique ? nlive_kept : face_facet.size();
    for (auto *v : {&face_of, &face_last})
        done(*v, lean);

    /* The first posting of face g, and the face of entry f of s. */
    auto first_facet = [&](int g) { return unique ? g : face_facet[g]; };
    auto face_at = [](const Solid &s, int f) { return s.face_at(static_cast<std::size_t>(f)); };
    /* The corners of face g as first posted. */
    auto first_posting = [&](int g) {
        const int *v = facets[first_facet(g)].v;
        return std::array<int, 3>{v[0], v[1], v[2]};
    };
    /* The count and closed piece of each face, made when a closed piece
     * is first met; which faces open pieces hold.  The sources are walked
     * at once on the helper threads: a closed piece is known by the entry
     * of its first facet (`label`), and a face takes that of the last one
     * in the order of the sources that holds it, the largest. */
    net.clear();
    closed_in.clear();
    std::mutex counts_made;
    std::atomic<bool> counted{false}, shared{false};  /* (a face held by two closed pieces) */
    auto make_counts = [&] {
        if (counted.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> hold(counts_made);
        if (!counted.load(std::memory_order_relaxed)) {
            net.assign(nfaces, 0);
            closed_in.assign(nfaces, -1);
            counted.store(true, std::memory_order_release);
        }
    };
    /* A frame of one source that posts each face once keeps them all. */
    const bool keep_all = sources == 1 && unique && !twice_any;
    open_in.assign(keep_all ? 0 : nfaces, 0);
    /* The pieces of s, walked with k, each face of a closed one counted by
     * how it holds it; the faces of an open one marked as held open, and,
     * in the pass over sources, its entries pooled with the picture's
     * (`source`); each closed piece is labelled first + its first
     * facet. */
    auto pieces_of = [&](Walker &k, Solid &s, int source, int first) {
        /* A wall meets faces posted once at its rim. */
        k.edges_of = nullptr;
        const std::size_t both = static_cast<std::size_t>(std::count(s.both.begin(), s.both.end(), 1));
        if (both > 0 && both < s.size())
            k.remove_walls(s);
        if (k.edges_of != &s)
            k.edges.build(s, *frame, lean);
        /* Closed: each edge of the piece is an edge of two of its faces,
         * run once each way.  The twin of a half-edge is in the piece; the
         * uses in the piece of an edge of other than two uses are
         * counted. */
        bool closed = true;
        Winding w;
        const Edges &edges = k.edges;
        StlArray<std::pair<int, int>> &odd_uses = k.odd_uses;
        k.pieces(
            s,
            [&](int f) {
                if (closed) {
                    for (int c = 0; c < 3; c++) {
                        const int h = 3 * f + c, t = edges.twin[h];
                        const bool up = rising(s, h) != (s.flip[f] != 0);
                        if (t >= 0)
                            closed = closed && up != (rising(s, t) != (s.flip[t / 3] != 0));
                        else
                            odd_uses.push_back({edges.odd(h), up ? 1 : -1});
                    }
                }
                add_winding(w, s, f);
            },
            [&](bool manifold, int root) {
                std::sort(odd_uses.begin(), odd_uses.end());
                for (std::size_t x = 0; x < odd_uses.size() && closed;) {
                    std::size_t y = x;
                    int run = 0;
                    for (; y < odd_uses.size() && odd_uses[y].first == odd_uses[x].first; y++)
                        run += odd_uses[y].second;
                    closed = y - x == 2 && run == 0;
                    x = y;
                }
                const bool was_closed = closed;
                const bool outward = w.volume.volume() >= 0;
                /* A frame of one source keeping every face winds its open
                 * pieces here as orient would. */
                if (!was_closed && keep_all && turn_over(w, manifold))
                    k.revisit(root, [&](int f) { s.flip[f] ^= 1; });
                closed = true;
                odd_uses.clear();
                w = Winding();
                if (!was_closed) {
                    if (!open_in.empty())
                        k.revisit(root, [&](int f) {
                            __atomic_store_n(&open_in[face_at(s, f)], 1, __ATOMIC_RELAXED);
                            if (source >= 0)
                                k.pool.push_back({source_group[source], source, s.facet_at(f), face_at(s, f)});
                        });
                    return;
                }
                make_counts();
                const int label = first + root;
                k.revisit(root, [&](int f) {
                    const int face = face_at(s, f);
                    /* Wound outward, the posting runs as the face's first one? */
                    const std::array<int, 3> c = corners(s, f);
                    const bool as_first = alike(
                        (s.flip[f] != 0) == outward ? std::array<int, 3>{c[0], c[2], c[1]} : c, first_posting(face));
                    __atomic_fetch_add(&net[face], static_cast<signed char>(as_first ? 1 : -1), __ATOMIC_RELAXED);
                    int *in = &closed_in[face], was = __atomic_load_n(in, __ATOMIC_RELAXED);
                    for (;;) {
                        if (was >= 0)
                            shared.store(true, std::memory_order_relaxed);
                        if (was >= label ||
                            __atomic_compare_exchange_n(in, &was, label, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
                            break;
                    }
                });
            });
    };
    /* The entries of a source, walked with k: a frame of one source needs
     * no copy of them. */
    auto source_pieces = [&](Walker &k, int source) {
        Solid &s = sources == 1 ? entries : k.src;
        const int first = source_start[source], end = source_start[source + 1];
        if (sources > 1) {
            k.src.clear();
            if (unique) {
                /* Its entries are frame facets first .. end - 1. */
                k.src.offset = first;
                k.src.flip.assign(static_cast<std::size_t>(end - first), 0);
                if (!entries.both.empty())
                    k.src.both.assign(entries.both.begin() + first, entries.both.begin() + end);
            } else {
                /* Its entries' facets and faces are those of the frame's
                 * entries first .. end - 1, seen there. */
                k.src.facet_view = entries.facet.data() + first;
                k.src.face_view = entries.face.data() + first;
                k.src.flip.assign(static_cast<std::size_t>(end - first), 0);
                k.src.both.assign(entries.both.begin() + first, entries.both.begin() + end);
            }
        }
        pieces_of(k, s, source, first);
    };
    pool.clear();
    if (sources > 1)
        helpers.resize(static_cast<std::size_t>(stl_helpers()));
    for (Walker &k : helpers) {
        k.frame = frame;
        k.lean = lean;
        k.pool.clear();
    }
    stl_run_parts(sources, [&](int source, int worker) {
        source_pieces(worker == 0 ? *this : helpers[static_cast<std::size_t>(worker - 1)], source);
    });
    open_pool.clear();
    open_pool.swap(pool);
    for (Walker &k : helpers) {
        open_pool.insert(open_pool.end(), k.pool.begin(), k.pool.end());
        k.pool.clear();
        if (lean)
            k.release();
    }
    /* Labels of the pooled pieces follow those of the sources. */
    int pooled = static_cast<int>(entries.size());
    /* The open pieces of one picture's sources may close together (blocks
     * that meet at a seam, each open there, the materials of a filled
     * picture, each open where it meets another): they are taken again as
     * one source, each face once. */
    std::sort(open_pool.begin(), open_pool.end());
    for (std::size_t x = 0, y; x < open_pool.size(); x = y) {
        bool several = false;
        for (y = x + 1; y < open_pool.size() && open_pool[y][0] == open_pool[x][0]; y++)
            several = several || open_pool[y][1] != open_pool[x][1];
        if (!several)
            continue;
        std::sort(open_pool.begin() + x, open_pool.begin() + y,
                  [](const std::array<int, 4> &a, const std::array<int, 4> &b) { return a[3] != b[3] ? a[3] < b[3] : a[2] < b[2]; });
        src.clear();
        for (std::size_t z = x, w; z < y; z = w) {
            for (w = z + 1; w < y && open_pool[w][3] == open_pool[z][3]; w++) {
            }
            src.push_face(open_pool[z][2], w - z > 1 ? 1 : 0, open_pool[z][3]);
        }
        pieces_of(*this, src, -1, pooled);
        pooled += static_cast<int>(src.size());
    }
    done(open_pool, lean);
    done(twice, lean);
    out.clear();
    if (keep_all) {
        /* Every face is kept, as its entry (each lies in one piece, a
         * closed one counting it once): the result takes the entries'
         * lists, and has their edges. */
        std::swap(out.facet, entries.facet);
        std::swap(out.flip, entries.flip);
        for (std::size_t g = 0; g < nfaces && !closed_in.empty(); g++)
            if (closed_in[g] >= 0)
                out.flip[g] = net[g] < 0 ? 1 : 0;
        if (!closed_in.empty())
            std::swap(out.closed, closed_in);
        edges_of_result = true;
        oriented = true;
    } else {
        /* The entries and their edges are done with. */
        if (lean) {
            entries.release();
            src.release();
            edges.release();
        }
        auto kept = [&](std::size_t g) {
            const int closed = closed_in.empty() ? -1 : closed_in[g];
            return closed >= 0 ? net[g] != 0 : open_in[g] != 0;
        };
        bool every = unique;
        for (std::size_t g = 0; g < nfaces && every; g++)
            every = kept(g);
        if (every) {
            /* Face g is facet g, kept: the list of facets is left out. */
            out.flip.resize(nfaces);
            for (std::size_t g = 0; g < nfaces; g++)
                out.flip[g] = !closed_in.empty() && closed_in[g] >= 0 && net[g] < 0 ? 1 : 0;
            closed_whole = !closed_in.empty() && !shared.load() &&
                           std::find(closed_in.begin(), closed_in.end(), -1) == closed_in.end();
            if (!closed_in.empty())
                std::swap(out.closed, closed_in);
        } else {
            out.facet.reserve(nfaces);
            out.flip.reserve(nfaces);
            if (!closed_in.empty())
                out.closed.reserve(nfaces);
            for (std::size_t g = 0; g < nfaces; g++) {
                if (!kept(g))
                    continue;
                const int closed = closed_in.empty() ? -1 : closed_in[g];
                out.push(first_facet(static_cast<int>(g)), closed >= 0 && net[g] < 0 ? 1 : 0, closed);
            }
        }
        edges_of_result = false;
    }
    if (lean) {
        entries.release();
        src.release();
        if (!edges_of_result)
            edges.release();
    }
    for (auto *v : {&face_facet, &closed_in})
        done(*v, lean);
    done(net, lean);
    done(open_in, lean);
}

}  // namespace stl_build
