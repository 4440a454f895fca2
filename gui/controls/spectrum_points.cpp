// Spectrum bar control points and colour sampling (see spectrum_points.h).
#include "gui/controls/spectrum_points.h"

#include <algorithm>

namespace {

// Keeps the colour control points of a bar in order and samples them, or a plain colour table,
// into RGB bytes. The point array is always capacity long but only its first count entries are in
// use, sorted by position. Each point also carries a rank from 0 to count - 1, and the highest
// rank marks the selected point. Initialising selects point mode and setting colours leaves it,
// which decides what sampling reads.
struct Entry {
    float position;
    float rgb[3];
};

Entry entry_of(const SpectrumPoint &p, float position) { return {position, {p.red, p.green, p.blue}}; }

// Truncates rather than rounds, so 0.5 gives 127; the clamp catches interpolated sums that drift
// slightly outside 0 .. 1.
unsigned char byte_of(float c) {
    int v = static_cast<int>(c * 255.0f);
    return static_cast<unsigned char>(std::min(255, std::max(0, v)));
}

}  // namespace

void spectrumListInit(SpectrumPointList *list, int n, const SpectrumPoint *points) {
    list->pointsMode = 1;
    list->colorCount = 0;
    list->colors.clear();
    if (n > 1 && points) {
        // Rounds up to a multiple of 5 strictly above n, so both 5 and 7 points give 10 slots.
        list->capacity = n / 5 * 5 + 5;
        list->points.assign(points, points + n);
        list->count = n;
    } else {
        list->capacity = 5;
        // The black point has rank 1, the higher of the two, so it starts out selected.
        list->points = {{1, 0.0f, 0.0f, 0.0f, 0.0f}, {0, 1.0f, 1.0f, 1.0f, 1.0f}};
        list->count = 2;
    }
    list->points.resize(static_cast<std::size_t>(list->capacity));
}

void spectrumListFree(SpectrumPointList *list) {
    list->points.clear();
    list->colors.clear();
    list->count = list->capacity = list->colorCount = 0;
}

int spectrumPointCompare(const SpectrumPoint &a, const SpectrumPoint &b) {
    if (a.position != b.position) return a.position < b.position ? -1 : 1;
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    return 0;
}

void spectrumListSort(SpectrumPointList *list) {
    // Stops at count, because the spare slots would otherwise be sorted in among the real points.
    std::stable_sort(list->points.begin(), list->points.begin() + list->count,
                     [](const SpectrumPoint &a, const SpectrumPoint &b) { return spectrumPointCompare(a, b) < 0; });
}

void spectrumListAdd(SpectrumPointList *list, SpectrumPoint point) {
    if (list->count == list->capacity) {
        list->capacity += 5;
        list->points.resize(static_cast<std::size_t>(list->capacity));
    }
    // Overwrites the caller's rank with the highest one, which makes the new point the selected
    // one. The sort may then move it, so its index has to be looked up by rank.
    point.rank = list->count;
    list->points[static_cast<std::size_t>(list->count++)] = point;
    spectrumListSort(list);
}

// Returns count, not -1, when no point has the rank.
int spectrumListFindRank(const SpectrumPointList *list, int rank) {
    for (int i = 0; i < list->count; ++i)
        if (list->points[static_cast<std::size_t>(i)].rank == rank) return i;
    return list->count;
}

// Does nothing with fewer than three points, as sampling needs two. Dropping the highest rank
// leaves the others contiguous, so none need renumbering.
void spectrumListRemoveSelected(SpectrumPointList *list) {
    if (list->count < 3) return;
    int i = spectrumListFindRank(list, list->count - 1);
    if (i >= list->count) return;
    list->points.erase(list->points.begin() + i);
    // Replaces the erased slot to keep the array capacity long.
    list->points.push_back({});
    --list->count;
}

int spectrumListPick(SpectrumPointList *list, float position, float width, int equal) {
    if (equal) return -1;
    float tolerance = 0.6f * width;
    // Goes from the highest rank down, so where markers overlap the selected one wins, then the
    // one selected most recently.
    for (int rank = list->count - 1; rank >= 0; --rank) {
        int i = spectrumListFindRank(list, rank);
        if (i >= list->count) continue;
        float p = list->points[static_cast<std::size_t>(i)].position;
        if (position - tolerance <= p && p <= position + tolerance) {
            for (int k = 0; k < list->count; ++k) {
                SpectrumPoint &q = list->points[static_cast<std::size_t>(k)];
                // Closes the gap before the picked point moves to the top: with five points,
                // picking rank 2 turns 3 into 2 and 4 into 3, and the picked one becomes 4.
                if (q.rank > rank) --q.rank;
            }
            list->points[static_cast<std::size_t>(i)].rank = list->count - 1;
            return i;
        }
    }
    return -1;
}

std::vector<unsigned char> spectrumListSample(const SpectrumPointList &list, int n, int smooth, int equal) {
    std::vector<unsigned char> out;
    if (n < 2) return out;
    if (!list.pointsMode) {
        int m = list.colorCount;
        if (m < 1) return out;
        out.resize(static_cast<std::size_t>(3 * n));
        for (int i = 0; i < n; ++i) {
            // In integers: i / (n - 1) x (m - 1) in floating point lands a
            // hair below whole numbers and would repeat one colour and skip
            // the next.
            int c = static_cast<int>(static_cast<long long>(i) * (m - 1) / (n - 1));
            for (int k = 0; k < 3; ++k)
                out[static_cast<std::size_t>(3 * i + k)] = byte_of(list.colors[static_cast<std::size_t>(3 * c + k)]);
        }
        return out;
    }
    int count = list.count;
    if (count < 2) return out;
    std::vector<SpectrumPoint> p(list.points.begin(), list.points.begin() + count);
    // Works on a sorted copy, so pinning the end points to 0 and 1 below leaves the list itself
    // unchanged.
    std::stable_sort(p.begin(), p.end(),
                     [](const SpectrumPoint &a, const SpectrumPoint &b) { return spectrumPointCompare(a, b) < 0; });
    p.front().position = 0.0f;
    p.back().position = 1.0f;
    std::vector<Entry> e;
    if (smooth && !equal) {
        for (const SpectrumPoint &q : p) e.push_back(entry_of(q, q.position));
    } else if (!equal) {
        // Flat bands change colour halfway between neighbours: points at 0, 0.4 and 1 give borders
        // at 0.2 and 0.7. The last entry only closes the final band.
        e.push_back(entry_of(p[0], 0.0f));
        for (int i = 1; i < count; ++i)
            e.push_back(entry_of(p[static_cast<std::size_t>(i)],
                                 (p[static_cast<std::size_t>(i - 1)].position + p[static_cast<std::size_t>(i)].position) /
                                     2.0f));
        e.push_back(entry_of(p.back(), 1.0f));
    } else {
        for (int i = 0; i <= count; ++i) {
            float at = static_cast<float>(i) / static_cast<float>(count);
            if (!smooth || i == 0 || i == count) {
                e.push_back(entry_of(p[static_cast<std::size_t>(std::min(i, count - 1))], at));
            } else {
                const SpectrumPoint &a = p[static_cast<std::size_t>(i - 1)], &b = p[static_cast<std::size_t>(i)];
                // Each point gets an equal share of the strip, and the border between two shares
                // takes the average of their colours.
                e.push_back({at, {(a.red + b.red) / 2.0f, (a.green + b.green) / 2.0f, (a.blue + b.blue) / 2.0f}});
            }
        }
    }
    out.resize(static_cast<std::size_t>(3 * n));
    int at = 0;
    const float fn = static_cast<float>(n);
    for (std::size_t k = 0; k + 1 < e.size(); ++k) {
        int start = static_cast<int>(fn * e[k].position), end = static_cast<int>(fn * e[k + 1].position);
        // One less than the width, so the last sample reaches the next entry's colour: samples 0
        // to 4 take 4 steps. A segment one sample wide gets no step, which avoids dividing by
        // zero.
        int steps = end - start - 1;
        float c[3] = {e[k].rgb[0], e[k].rgb[1], e[k].rgb[2]}, d[3] = {0, 0, 0};
        if (smooth && steps > 0)
            for (int j = 0; j < 3; ++j) d[j] = (e[k + 1].rgb[j] - e[k].rgb[j]) / static_cast<float>(steps);
        for (int s = start; s < end && at < n; ++s, ++at) {
            for (int j = 0; j < 3; ++j) {
                out[static_cast<std::size_t>(3 * at + j)] = byte_of(c[j]);
                c[j] += d[j];
            }
        }
    }
    // Positions rounding below n leave the tail: it takes the last colour.
    for (; at < n; ++at)
        for (int j = 0; j < 3; ++j) out[static_cast<std::size_t>(3 * at + j)] = byte_of(e.back().rgb[j]);
    return out;
}

// Null or empty input leaves the list as it was. The control points are kept but not sampled while
// the table is shown.
void spectrumListSetColors(SpectrumPointList *list, const unsigned char *bytes, int n) {
    if (!bytes || n < 1) return;
    list->colors.resize(static_cast<std::size_t>(3 * n));
    for (int i = 0; i < 3 * n; ++i) list->colors[static_cast<std::size_t>(i)] = bytes[i] / 255.0f;
    list->colorCount = n;
    list->pointsMode = 0;
}
