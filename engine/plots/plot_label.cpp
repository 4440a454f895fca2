// Label plots: the driver that walks the blocks of a plot's data and the
// routines that make the texts and positions of the labels of rectilinear,
// curvilinear, unstructured and point blocks.  The labels of a 2-D block
// go into a set that is culled at every redraw; the others, and single
// chosen labels, become annotation text set elements at once.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/data/zone_walk.h"
#include "engine/plots/labels.h"
#include "engine/plots/plot.h"
#include "engine/shell/messages.h"
#include "engine/data/mwd_points.h"

namespace {

constexpr int KW_LEFT = 239, KW_CENTER = 236, KW_RIGHT = 246;
constexpr int KW_BOTTOM = 233, KW_TOP = 247;

// Labels collected for one hand-over; see the batch limits in labels.h.
class Batch {
public:
    // A null set means nothing is collected for culling: the same hand-over call is then made
    // without a set. The points flag only selects which limits decide when a batch goes out; ndims
    // has to be 2 for the short position record, and any other value gives the 3-D one.
    Batch(RelabelSet *set, int ndims, bool points) : set_(set), ndims_(ndims), points_(points) {}

    // Copies the position and text into the batch, so the caller may reuse its buffers for the
    // next label. The text must be a real NUL-terminated string, since its length is taken by
    // strlen.
    void add(const float *p, float xoffset, float yoffset, const char *text)
    {
        // The terminating NUL is counted and stored, because it is what separates one text from
        // the next in the packed buffer.
        size_t len = std::strlen(text) + 1;
        // Floats per label: x, y and two offsets in 2-D; x, y, z, two offsets and a zero in 3-D.
        // This has to agree with the pushes below, or the size check would be wrong.
        int per = ndims_ == 2 ? 4 : 6;
        // For meshes other than points, the batch goes out before a label that would carry it past
        // either limit. The count test lets one oversized label into an empty batch rather than
        // flushing nothing.
        if (!points_ && count_ > 0 &&
            (texts_.size() + len > static_cast<size_t>(LABEL_BATCH_BYTES) ||
             pos_.size() + per > static_cast<size_t>(LABEL_BATCH_FLOATS)))
            flush();
        pos_.push_back(p[0]);
        pos_.push_back(p[1]);
        if (ndims_ != 2)
            pos_.push_back(p[2]);
        pos_.push_back(xoffset);
        pos_.push_back(yoffset);
        if (ndims_ != 2)
            pos_.push_back(0.0f);
        texts_.insert(texts_.end(), text, text + len);
        ++count_;
        // Points are tested after the label is in, so the label that reaches the count or byte
        // limit leaves with its batch.
        if (points_ && (count_ >= LABEL_POINT_BATCH || texts_.size() >= LABEL_POINT_BYTES))
            flush();
    }
    // The labels still held go out; the first failure of any hand-over.
    int finish()
    {
        // Without this last flush, the labels added since the previous hand-over would be lost, so
        // each user of a Batch must end with finish().
        flush();
        return result_;
    }

private:
    void flush()
    {
        // After a failed hand-over, result_ stays nonzero and later batches are dropped unsent,
        // though add() still accepts labels. An empty batch makes no call.
        if (count_ > 0 && result_ == 0)
            result_ = RelabelAddLabels(set_, ndims_, count_, pos_.data(),
                                       static_cast<int>(texts_.size()), texts_.data());
        // The buffers are emptied even when nothing was sent, so memory stays bounded after a
        // failure too.
        pos_.clear();
        texts_.clear();
        count_ = 0;
    }
    RelabelSet *set_;
    int ndims_;
    bool points_;
    std::vector<float> pos_;
    // Texts lie end to end with their NULs: "12" followed by "7" takes 5 bytes and goes with
    // count_ 2.
    std::vector<char> texts_;
    int count_ = 0;
    int result_ = 0;
};

// These attributes are set once per block and hold for the text elements that follow, so this has
// to run before the first label is handed over.
void text_attributes(int style, int halign, int valign, float height, int path, int color)
{
    PSetAnnotStyle(style);
    PSetAnnotTextAlign(halign, valign);
    PSetAnnotCharHeight(height);
    PSetAnnotTextPath(path);
    PSetTextColorIndex(color);
}

// One block's labelling: culled into a set, or straight into elements
// after the text attributes.
class Labelling {
public:
    Labelling(const LabelOptions *o, int halign, int valign, int path, int style, bool cull,
              const float *min, const float *max)
    {
        // Without culling there is no set: set_ stays null, the attributes go out now and the
        // batches that follow pass a null set. With culling, the same attributes are stored in the
        // set instead.
        if (!cull) {
            text_attributes(style, halign, valign, o->height, path, o->color);
            return;
        }
        // Zero-filled, so that the label count that finish() tests starts at 0 and fields not
        // assigned below are zero or null.
        set_ = static_cast<RelabelSet *>(std::calloc(1, sizeof(RelabelSet)));
        if (!set_)
            throw std::bad_alloc();
        set_->xmin = min[0], set_->ymin = min[1], set_->zmin = min[2];
        set_->xmax = max[0], set_->ymax = max[1], set_->zmax = max[2];
        set_->halign = halign, set_->valign = valign;
        set_->style = style, set_->path = path;
        set_->cells = o->nlabels;
        set_->base = o->base;
        set_->height = o->height;
        set_->color = o->color;
    }
    RelabelSet *set() const { return set_; }
    // Hands the set to its element; a set without labels draws nothing and
    // is dropped.
    int finish(int result)
    {
        // Without a set there is nothing to hand over or free, and the result passes through
        // unchanged. The same test makes a second call harmless, since set_ is cleared below.
        if (!set_)
            return result;
        // The element takes the set over together with relabel_free as its release routine. In the
        // other case, a failure or no labels, the set is freed here, so exactly one of the two
        // owns it afterwards.
        if (result == 0 && set_->nlabels > 0)
            PUserDefined(label_cull_draw, relabel_free, set_);
        else
            relabel_free(set_);
        set_ = nullptr;
        return result;
    }

private:
    RelabelSet *set_ = nullptr;
};

// One chosen label with the string option's text.
int single_label(const LabelOptions *o, int ndims, const float *p)
{
    // A one-label batch without a set, so the text attributes must already have been sent by a
    // Labelling built with cull false.
    Batch b(nullptr, ndims, false);
    b.add(p, o->xoffset, o->yoffset, o->string);
    return b.finish();
}

// Values of a variable for label texts; false where it holds no entry.
struct Values {
    const float *v = nullptr;
    long n = 0;
    int ascii = 0;
    bool text(long index, char *out, int size) const
    {
        // A null array, a negative index or an index past the last entry leaves out untouched;
        // callers then skip the label rather than print a number in place of the missing value.
        if (!v || index < 0 || index >= n)
            return false;
        format_label_value(v[index], ascii, out, size);
        return true;
    }
};

constexpr int TEXT_LEN = 64;

// ------------------------------------------------------------ quad blocks

struct Grid {
    bool rect = true;
    int nd = 2;                  // 2 or 3
    const float *c[3] = {nullptr, nullptr, nullptr};
    int d[3] = {1, 1, 1};        // node dimensions
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};   // the real node box
    int origin = 0;
    long start[3] = {0, 0, 0}, size[3] = {1, 1, 1};

    explicit Grid(const DBquadmesh *m)
    {
        // The mesh's own coordtype picks the coordinate layout, whichever entry point was called.
        rect = m->coordtype == DB_COLLINEAR;
        // A mesh of fewer than two dimensions is treated as 2-D; empty() then rejects it if it has
        // no second coordinate array.
        nd = m->ndims >= 3 ? 3 : 2;
        origin = m->origin;
        for (int a = 0; a < 3; ++a) {
            if (a < nd) {
                d[a] = m->dims[a];
                c[a] = static_cast<const float *>(m->coords[a]);
                // The box is clamped to the node arrays so that the loops cannot index outside
                // them: with 10 nodes on an axis, a max_index of 12 becomes 9. On an axis that is
                // not used, lo and hi stay 0.
                lo[a] = m->min_index[a] < 0 ? 0 : m->min_index[a];
                hi[a] = m->max_index[a] > d[a] - 1 ? d[a] - 1 : m->max_index[a];
            }
            // Where the block begins in the numbering of the whole mesh, and how many nodes that
            // mesh has on the axis. A size of 0 or less means the block's own dimension is used.
            start[a] = m->start_index[a];
            size[a] = m->size_index[a] > 0 ? m->size_index[a] : d[a];
        }
    }
    bool empty() const { return d[0] <= 0 || d[1] <= 0 || !c[0] || !c[1] || (nd == 3 && !c[2]); }
    float coord(int a, int i, int j, int k) const
    {
        // A rectilinear block has one short array per axis, so only that axis's own index counts.
        // A curvilinear block has a full array per axis with i running fastest: with d 4 x 3, node
        // (2, 1, 0) is entry 2 + 4 * 1 = 6.
        if (rect)
            return c[a][a == 0 ? i : a == 1 ? j : k];
        return c[a][i + static_cast<long>(d[0]) * (j + static_cast<long>(d[1]) * k)];
    }
    void point(int i, int j, int k, float *p) const
    {
        // The unused third component is set to 0, so p is fully defined for a 2-D block too.
        for (int a = 0; a < 3; ++a)
            p[a] = a < nd ? coord(a, i, j, k) : 0.0f;
    }
    // The centre of the box of nodes i0..i1 x j0..j1 x k0..k1 (each range
    // one or two indices): the average of its distinct corners, or on a
    // rectilinear block the midpoints of its axes.
    void centre(int i0, int i1, int j0, int j1, int k0, int k1, float *p) const
    {
        // Equal ends mark a flat axis, which is how the caller asks for a face instead of a whole
        // zone: k0 == k1 gives the centre of a k face.
        const int ri[2] = {i0, i1}, rj[2] = {j0, j1}, rk[2] = {k0, k1};
        if (rect) {
            for (int a = 0; a < 3; ++a) {
                const int *r = a == 0 ? ri : a == 1 ? rj : rk;
                p[a] = a >= nd ? 0.0f
                       : r[0] == r[1] ? c[a][r[0]]
                                      : (c[a][r[0]] + c[a][r[1]]) / 2;
            }
            return;
        }
        // The sum is kept in double to limit rounding. A flat axis contributes one pass, so n is 8
        // for a 3-D zone and 4 for a face or a 2-D zone, and no corner is counted twice.
        double sum[3] = {0, 0, 0};
        int n = 0;
        for (int ck = 0; ck < (k0 == k1 ? 1 : 2); ++ck)
            for (int cj = 0; cj < (j0 == j1 ? 1 : 2); ++cj)
                for (int ci = 0; ci < (i0 == i1 ? 1 : 2); ++ci, ++n)
                    for (int a = 0; a < nd; ++a)
                        sum[a] += coord(a, ri[ci], rj[cj], rk[ck]);
        for (int a = 0; a < 3; ++a)
            p[a] = a < nd ? static_cast<float>(sum[a] / n) : 0.0f;
    }
    // Gives the number printed when there is no variable, counted over the whole mesh rather than
    // the block.
    long number(int i, int j, int k, bool zones) const
    {
        // Zones are one fewer than nodes along an axis. For a block starting at (3, 0) in a mesh 7
        // nodes wide with origin 0, node (1, 2) is 4 + 2 * 7 = 18, while zone (1, 1) is 4 + 1 * 6
        // = 10.
        long ni = size[0] - (zones ? 1 : 0), nj = size[1] - (zones ? 1 : 0);
        return (i + start[0]) + (j + start[1]) * ni + (k + start[2]) * ni * nj + origin;
    }
};

struct QuadValues : Values {
    // The variable's own dimensions, which set its row and plane strides; they need not equal the
    // mesh's node dimensions, as a zonal variable has one entry fewer per axis.
    int vd[3] = {1, 1, 1};
    QuadValues(const DBquadvar *var)
    {
        // Leaving v null makes the labeller print node or zone numbers instead of values.
        if (!var || var->nvals < 1 || !var->vals)
            return;
        v = static_cast<const float *>(var->vals[0]);
        n = var->nels;
        ascii = var->ascii_labels;
        // A missing or zero dimension counts as 1, so index 0 on that axis remains valid, as for k
        // in a 2-D variable.
        for (int a = 0; a < 3; ++a)
            vd[a] = a < var->ndims && var->dims[a] > 0 ? var->dims[a] : 1;
    }
    bool at(int i, int j, int k, char *out, int size) const
    {
        // Each index is checked on its own, because one past the end of a row would otherwise fold
        // into the next row and fetch another entry's value. Negative indices are not tested here:
        // the callers start at lo, which is never below 0.
        if (i >= vd[0] || j >= vd[1] || k >= vd[2])
            return false;
        return text(i + static_cast<long>(vd[0]) * (j + static_cast<long>(vd[1]) * k), out, size);
    }
};

// The labels of every node or zone of a quad block.
class QuadLabeller {
public:
    QuadLabeller(const Grid &g, const QuadValues &vals, bool zones, const LabelOptions *o,
                 RelabelSet *set)
        : g_(g), vals_(vals), zones_(zones), o_(o), batch_(set, g.nd, false)
    {
    }
    // Node (i, j, k), or zone (i, j, k) labelled at the centre of the zone
    // (or of its face between the two node ranges given).
    void node(int i, int j, int k)
    {
        float p[3];
        g_.point(i, j, k, p);
        put(i, j, k, p);
    }
    void zone(int i, int j, int k, int i0, int i1, int j0, int j1, int k0, int k1)
    {
        float p[3];
        g_.centre(i0, i1, j0, j1, k0, k1, p);
        put(i, j, k, p);
    }
    int finish() { return batch_.finish(); }

private:
    // Nodes and zones meet here: i, j, k choose the text and p the place, which lets a face centre
    // carry the label of the zone behind it.
    void put(int i, int j, int k, const float *p)
    {
        char text[TEXT_LEN];
        if (vals_.v) {
            // Once there is a variable, an entry it lacks means no label; the number is not used
            // as a fallback.
            if (!vals_.at(i, j, k, text, sizeof text))
                return;
        } else {
            std::snprintf(text, sizeof text, "%ld", g_.number(i, j, k, zones_));
        }
        batch_.add(p, o_->xoffset, o_->yoffset, text);
    }
    // Held by reference, so the grid and the values must outlive the labeller; quad_labels
    // declares them before it.
    const Grid &g_;
    const QuadValues &vals_;
    bool zones_;
    const LabelOptions *o_;
    Batch batch_;
};

// In 3-D only the surface is labelled. The k sides are taken whole, then the i sides without the k
// edges, then the j sides without either. A box of 3 x 3 x 3 nodes gives 18 + 6 + 2 = 26 labels,
// leaving out the one inside.
int quad_all_nodes(const Grid &g, QuadLabeller &l)
{
    const int *lo = g.lo, *hi = g.hi;
    if (g.nd == 2) {
        for (int j = lo[1]; j <= hi[1]; ++j)
            for (int i = lo[0]; i <= hi[0]; ++i)
                l.node(i, j, 0);
        return l.finish();
    }
    // The nodes of the six sides, each once.
    for (int k : {lo[2], hi[2]}) {
        for (int j = lo[1]; j <= hi[1]; ++j)
            for (int i = lo[0]; i <= hi[0]; ++i)
                l.node(i, j, k);
        // When the box is one node thick, both ends are the same plane and the second pass would
        // repeat every label. The i and j sides below have the same guard.
        if (hi[2] == lo[2])
            break;
    }
    for (int k = lo[2] + 1; k < hi[2]; ++k) {
        for (int i : {lo[0], hi[0]}) {
            for (int j = lo[1]; j <= hi[1]; ++j)
                l.node(i, j, k);
            if (hi[0] == lo[0])
                break;
        }
        for (int i = lo[0] + 1; i < hi[0]; ++i)
            for (int j : {lo[1], hi[1]}) {
                l.node(i, j, k);
                if (hi[1] == lo[1])
                    break;
            }
    }
    return l.finish();
}

// The upper bounds are exclusive here because a zone lies between nodes i and i + 1. In 3-D a zone
// gets a label on each of its faces that lies on the surface, so one at a corner of a larger block
// has three.
int quad_all_zones(const Grid &g, QuadLabeller &l)
{
    const int *lo = g.lo, *hi = g.hi;
    if (g.nd == 2) {
        for (int j = lo[1]; j < hi[1]; ++j)
            for (int i = lo[0]; i < hi[0]; ++i)
                l.zone(i, j, 0, i, i + 1, j, j + 1, 0, 0);
        return l.finish();
    }
    // Every zone face on the six sides, for the zone behind it.
    for (int side = 0; side < 2; ++side) {
        // On the far side the face lies at node hi but belongs to zone hi - 1. With nodes 0 to 4
        // along k, the faces are at k 0 and 4 and the zones are 0 and 3.
        int k = side ? hi[2] : lo[2], zk = side ? hi[2] - 1 : lo[2];
        // The test of lo against hi skips a side whose axis has no zones; there hi - 1 would name
        // a zone below the box.
        for (int j = lo[1]; j < hi[1] && lo[2] < hi[2]; ++j)
            for (int i = lo[0]; i < hi[0]; ++i)
                l.zone(i, j, zk, i, i + 1, j, j + 1, k, k);
    }
    for (int side = 0; side < 2; ++side) {
        int i = side ? hi[0] : lo[0], zi = side ? hi[0] - 1 : lo[0];
        for (int k = lo[2]; k < hi[2] && lo[0] < hi[0]; ++k)
            for (int j = lo[1]; j < hi[1]; ++j)
                l.zone(zi, j, k, i, i, j, j + 1, k, k + 1);
    }
    for (int side = 0; side < 2; ++side) {
        int j = side ? hi[1] : lo[1], zj = side ? hi[1] - 1 : lo[1];
        for (int k = lo[2]; k < hi[2] && lo[1] < hi[1]; ++k)
            for (int i = lo[0]; i < hi[0]; ++i)
                l.zone(i, zj, k, i, i + 1, j, j, k, k + 1);
    }
    return l.finish();
}

// One chosen node or zone of a quad block, from one linear number or from
// two (2-D) or three (3-D) indices.
int quad_single(const Grid &g, bool zones, const char *routine, int count, const int *numbers,
                const LabelOptions *o)
{
    const char *what = zones ? "zone" : "node";
    bool curv_node = !g.rect && !zones;
    int ext[3];
    long total = 1;
    for (int a = 0; a < 3; ++a) {
        // The range covers the block's own arrays, not just the lo to hi box. A zone axis with a
        // single node has extent 0, which makes total 0 as well.
        ext[a] = a < g.nd ? g.d[a] - (zones ? 1 : 0) : 1;
        total *= ext[a];
    }
    int idx[3] = {0, 0, 0};
    if (count == 1) {
        // Numbers are given counting from the origin and turned into 0-based ones here. When total
        // is 0 every number is refused, so the divisions by ext below never see a zero.
        long n = static_cast<long>(numbers[0]) - g.origin;
        if (n < 0 || n >= total) {
            ErrorMsgf("(%s) -- you have specified an illegal %s. The valid range is from %d to %d.",
                      routine, what, g.origin, static_cast<int>(total - 1 + g.origin));
            return -1;
        }
        // Undoes the i-fastest numbering. With 4 x 3 nodes and origin 1, number 7 becomes n = 6,
        // which gives i = 6 % 4 = 2 and j = 6 / 4 = 1.
        idx[0] = static_cast<int>(n % ext[0]);
        idx[1] = static_cast<int>(n / ext[0] % ext[1]);
        idx[2] = static_cast<int>(n / ext[0] / ext[1]);
    } else if (count == g.nd) {
        for (int a = 0; a < g.nd; ++a) {
            long n = static_cast<long>(numbers[a]) - g.origin;
            if (n >= 0 && n < ext[a]) {
                idx[a] = static_cast<int>(n);
                continue;
            }
            int last = ext[a] - 1 + g.origin;
            // The messages differ in wording only: those for curvilinear nodes do not name the
            // component, the general one does. The first bad index ends the search.
            if (curv_node && count == 3 && a == 1)
                ErrorMsgf("(%s) -- you have specified an illegal %s. The valid range is from %d to %d",
                          routine, what, g.origin, last);
            else if (curv_node)
                ErrorMsgf("(%s) -- you have specified an illegal %s. The valid range is from %d to %d.",
                          routine, what, g.origin, last);
            else
                ErrorMsgf("(%s) -- you have specified an illegal %s. The valid range for the %c "
                          "component is from %d to %d.",
                          routine, what, "xyz"[a], g.origin, last);
            return -1;
        }
    } else {
        ErrorMsgf("(%s) -- %s to label must be specified with one %s or %s coordinates.", routine,
                  what, what, g.nd == 3 ? "three" : "two");
        return -1;
    }
    float p[3];
    // In 2-D the k range is passed flat, so the centre comes from four corners; in 3-D it comes
    // from eight and lies inside the zone, not on a face.
    if (zones)
        g.centre(idx[0], idx[0] + 1, idx[1], idx[1] + 1, idx[2], g.nd == 3 ? idx[2] + 1 : idx[2], p);
    else
        g.point(idx[0], idx[1], idx[2], p);
    return single_label(o, g.nd, p);
}

int quad_labels(const DBquadmesh *m, const DBquadvar *var, bool zones, const char *routine,
                int halign, int valign, int path, int style, const LabelOptions *o)
{
    if (!m)
        return 0;
    Grid g(m);
    if (g.empty())
        return 0;
    int count = zones ? o->nzone : o->nnode;
    const int *numbers = zones ? o->zone : o->node;
    // Culling needs a 2-D block, no chosen label and a positive nlabels, which becomes the set's
    // cell count. Otherwise labels go straight out.
    bool cull = g.nd == 2 && count == 0 && o->nlabels > 0;
    // Must come before any label is added, since it either sends the text attributes or creates
    // the set the labels go into.
    Labelling labelling(o, halign, valign, path, style, cull, m->min_extents, m->max_extents);
    // Any nonzero count takes this path, and quad_single reports a count that does not fit.
    // Culling is off here, so there is no set to release.
    if (count != 0)
        return labelling.finish(quad_single(g, zones, routine, count, numbers, o));
    QuadValues vals(var);
    QuadLabeller l(g, vals, zones, o, labelling.set());
    // The walk runs to its end, last flush included, before labelling.finish() looks at the set;
    // handing over earlier would miss labels.
    return labelling.finish(zones ? quad_all_zones(g, l) : quad_all_nodes(g, l));
}

// ------------------------------------------------------------- ucd blocks

struct UcdValues : Values {
    // The ascii flag stays 0, so values on these meshes are written as numbers, not as characters.
    explicit UcdValues(const DBucdvar *var)
    {
        if (!var || var->nvals < 1 || !var->vals)
            return;
        v = static_cast<const float *>(var->vals[0]);
        n = var->nels;
    }
};

struct Ucd {
    const DBucdmesh *m;
    int nd;
    const float *c[3];
    explicit Ucd(const DBucdmesh *mesh) : m(mesh)
    {
        nd = m->ndims >= 3 ? 3 : 2;
        for (int a = 0; a < 3; ++a)
            c[a] = a < nd ? static_cast<const float *>(m->coords[a]) : nullptr;
    }
    bool valid(int node) const { return node >= 0 && node < m->nnodes; }
    void point(int node, float *p) const
    {
        for (int a = 0; a < 3; ++a)
            p[a] = c[a] ? c[a][node] : 0.0f;
    }
    // The average of the nodes of one element; false when one of them is
    // not a node of the mesh.
    bool centre(const int *nodes, int n, float *p) const
    {
        double sum[3] = {0, 0, 0};
        for (int k = 0; k < n; ++k) {
            // One bad node number rejects the whole element, so a label is never placed at the
            // average of only part of its corners.
            if (!valid(nodes[k]))
                return false;
            for (int a = 0; a < 3; ++a)
                sum[a] += c[a] ? c[a][nodes[k]] : 0.0f;
        }
        for (int a = 0; a < 3; ++a)
            p[a] = n > 0 ? static_cast<float>(sum[a] / n) : 0.0f;
        return n > 0;
    }
    // The number of the first node or zone comes from the list that is walked for labels: faces in
    // 3-D, zones in 2-D, and the mesh itself if that list is absent.
    int origin() const
    {
        if (nd == 3)
            return m->faces ? m->faces->origin : m->origin;
        return m->zones ? m->zones->origin : m->origin;
    }
};

// The elements of a shape-group list, group by group: calls f(element
// number, its nodes, their count) for the elements of the groups whose
// first element lies in [lo, hi] (every group when lo is below 0); a
// polyhedron's nodes are its distinct ones.  Stops at a group that runs
// past the node list.
template <typename F>
void walk_groups(int nshapes, const int *shapecnt, const int *shapesize, const int *shapetype,
                 const int *nodelist, long lnodelist, int lo, int hi, F f)
{
    if (!shapecnt || !shapesize || !nodelist)
        return;
    ZoneWalk walk(nodelist, lnodelist, nshapes, shapecnt, shapesize, shapetype);
    for (ZoneGroup g; walk.next(&g);) {
        // The test is made on the group's first element alone, so a group is taken or skipped
        // whole. Skipped groups do not disturb the numbering, as each group brings its own
        // first_zone.
        if (lo >= 0 && (g.first_zone < lo || g.first_zone > hi))
            continue;
        ZoneNodes zones(nodelist, g);
        const int *nodes;
        int n;
        for (long element = g.first_zone; zones.next(&nodes, &n); ++element)
            f(element, nodes, n);
    }
}

struct Zones {
    const DBzonelist *zl;
    // With real_only, only groups starting within min_index to max_index are visited; otherwise -1
    // turns the filter off. A missing list visits nothing.
    template <typename F> void each(bool real_only, F f) const
    {
        if (zl)
            walk_groups(zl->nshapes, zl->shapecnt, zl->shapesize, zl->shapetype, zl->nodelist,
                        zl->lnodelist, real_only ? zl->min_index : -1, zl->max_index, f);
    }
};

struct Faces {
    const DBfacelist *fl;
    // Faces have no shape types and no index range, so null and -1 are passed and every group is
    // walked.
    template <typename F> void each(F f) const
    {
        if (fl)
            walk_groups(fl->nshapes, fl->shapecnt, fl->shapesize, nullptr, fl->nodelist,
                        fl->lnodelist, -1, -1, f);
    }
};

int ucd_single_node(const Ucd &u, const LabelOptions *o)
{
    if (o->nnode != 1) {
        ErrorMsg("(plot_node_label_ucd) -- node to label must be specified with one node.");
        return -1;
    }
    // The chosen number counts from the origin: with origin 1, node 5 is entry 4, and the range in
    // the message is shifted back the same way.
    int node = o->node[0] - u.origin();
    if (!u.valid(node)) {
        ErrorMsgf("(plot_node_label_ucd) -- you have specified an illegal node. The valid range is "
                  "from %d to %d.",
                  u.origin(), u.m->nnodes - 1 + u.origin());
        return -1;
    }
    float p[3];
    u.point(node, p);
    return single_label(o, u.nd, p);
}

// The zone a face of the external face list belongs to, and its number.
long face_zone(const DBucdmesh *m, long face)
{
    const DBfacelist *f = m->faces;
    return face < f->nfaces ? f->zoneno[face] : -1;
}

long zone_number(const DBzonelist *zl, long zone)
{
    // Without a table, or for a zone outside it, the zone's position in the list serves as its
    // number.
    if (zl && zl->zoneno && zone >= 0 && zone < zl->nzones)
        return zl->zoneno[zone];
    return zone;
}

int ucd_single_zone(const Ucd &u, const LabelOptions *o)
{
    if (o->nzone != 1) {
        ErrorMsg("(plot_zone_label_ucd) -- zone to label must be specified with one zone number.");
        return -1;
    }
    // Only the lower bound is checked here. A zoneno table may hold numbers larger than the zone
    // count, so whether the zone exists is found out by searching.
    long n = static_cast<long>(o->zone[0]) - u.origin();
    if (n < 0) {
        ErrorMsgf("(plot_zone_label_ucd) -- you have specified an illegal zone.\nThe lowest "
                  "numbered zone is %d.",
                  u.origin());
        return -1;
    }
    const DBzonelist *zl = u.m->zones;
    Batch b(nullptr, u.nd, false);
    bool found = false;
    // found is set only when a label was really placed, so a zone whose nodes are invalid is
    // reported like one that does not exist.
    auto label = [&](const int *nodes, int size) {
        float p[3];
        if (u.centre(nodes, size, p)) {
            b.add(p, o->xoffset, o->yoffset, o->string);
            found = true;
        }
    };
    // In 3-D the search goes over the external faces, and each face of the zone gets the label. A
    // zone without such a face is not found, which the message at the end explains.
    if (u.nd == 3) {
        Faces{u.m->faces}.each([&](long face, const int *nodes, int size) {
            long zone = face_zone(u.m, face);
            if (zone >= 0 && zone_number(zl, zone) == n)
                label(nodes, size);
        });
    } else if (zl && zl->zoneno) {
        // The zone is looked up by its number in the table, and all groups are searched, not just
        // those in the real index range.
        Zones{zl}.each(false, [&](long zone, const int *nodes, int size) {
            if (zone_number(zl, zone) == n)
                label(nodes, size);
        });
    } else {
        // With no table the position is the number, and a miss gets the shorter message because
        // internal zones do not arise in 2-D.
        Zones{zl}.each(false, [&](long zone, const int *nodes, int size) {
            if (zone == n)
                label(nodes, size);
        });
        if (!found) {
            ErrorMsg("(plot_zone_label_ucd) -- you have specified an illegal zone.");
            return -1;
        }
        return b.finish();
    }
    if (!found) {
        ErrorMsg("(plot_zone_label_ucd) -- you have specified a zone which either doesn't exist, "
                 "or which is internal to the dataset.  In the future, Korvex will label zones "
                 "internal to the dataset, but for now, this is prohibited.");
        return -1;
    }
    return b.finish();
}

bool cull_ucd(const Ucd &u, int count, const LabelOptions *o)
{
    return u.nd == 2 && count == 0 && o->nlabels > 0;
}

}  // namespace

// -------------------------------------------------------------- entries

int label_halign(int keyword)
{
    // Center shares one keyword between both directions but gives 2 here and 3 in label_valign.
    // Any other keyword falls back to 1 here and to 5 there.
    return keyword == KW_CENTER ? 2 : keyword == KW_RIGHT ? 3 : 1;
}

int label_valign(int keyword)
{
    return keyword == KW_TOP ? 1 : keyword == KW_CENTER ? 3 : 5;
}

void format_label_value(float value, int ascii, char *out, int size)
{
    if (!ascii) {
        std::snprintf(out, size, "%g", static_cast<double>(value));
        return;
    }
    // The comparison is negated so that NaN also becomes 32, a blank; the result stays within
    // printable ASCII, 32 to 126. The small addition lifts values just under a whole number: 64.97
    // becomes 65, printed as A.
    int code = !(value >= 32) ? 32 : value > 126 ? 126 : static_cast<int>(value + 0.05f);
    std::snprintf(out, size, "%c", code);
}

int plot_node_label_rect(const DBquadmesh *m, const DBquadvar *var, int halign, int valign,
                         int path, int style, const LabelOptions *o)
{
    // The routine name only appears in error messages. Grid reads the layout from the mesh, so the
    // rect and curv entries do the same work.
    return quad_labels(m, var, false, "plot_node_label_rect", halign, valign, path, style, o);
}

int plot_node_label_curv(const DBquadmesh *m, const DBquadvar *var, int halign, int valign,
                         int path, int style, const LabelOptions *o)
{
    return quad_labels(m, var, false, "plot_node_label_curv", halign, valign, path, style, o);
}

int plot_zone_label_rect(const DBquadmesh *m, const DBquadvar *var, int halign, int valign,
                         int path, int style, const LabelOptions *o)
{
    return quad_labels(m, var, true, "plot_zone_label_rect", halign, valign, path, style, o);
}

int plot_zone_label_curv(const DBquadmesh *m, const DBquadvar *var, int halign, int valign,
                         int path, int style, const LabelOptions *o)
{
    return quad_labels(m, var, true, "plot_zone_label_curv", halign, valign, path, style, o);
}

int label_quad_nodes(const DBquadmesh *m, const DBquadvar *var, int halign, int valign, int path,
                     int style, const LabelOptions *o)
{
    if (!m)
        return 0;
    // The null test above is needed because coordtype is read here, before quad_labels makes its
    // own check.
    const char *routine =
        m->coordtype == DB_COLLINEAR ? "plot_node_label_rect" : "plot_node_label_curv";
    return quad_labels(m, var, false, routine, halign, valign, path, style, o);
}

int label_quad_zones(const DBquadmesh *m, const DBquadvar *var, int halign, int valign, int path,
                     int style, const LabelOptions *o)
{
    if (!m)
        return 0;
    const char *routine =
        m->coordtype == DB_COLLINEAR ? "plot_zone_label_rect" : "plot_zone_label_curv";
    return quad_labels(m, var, true, routine, halign, valign, path, style, o);
}

int plot_node_label_ucd(const DBucdmesh *m, const DBucdvar *var, int halign, int valign, int path,
                        int style, const LabelOptions *o)
{
    if (!m || m->nnodes <= 0)
        return 0;
    Ucd u(m);
    if (!u.c[0] || !u.c[1] || (u.nd == 3 && !u.c[2]))
        return 0;
    Labelling labelling(o, halign, valign, path, style, cull_ucd(u, o->nnode, o), m->min_extents,
                        m->max_extents);
    if (o->nnode != 0)
        return labelling.finish(ucd_single_node(u, o));
    UcdValues vals(var);
    Batch b(labelling.set(), u.nd, false);
    char text[TEXT_LEN];
    // The value is looked up by node index, while number is only for the text when there is no
    // variable. A node shared by several elements is offered once for each of them.
    auto label = [&](int node, long number) {
        if (!u.valid(node))
            return;
        if (vals.v) {
            if (!vals.text(node, text, sizeof text))
                return;
        } else {
            std::snprintf(text, sizeof text, "%ld", number + u.origin());
        }
        float p[3];
        u.point(node, p);
        b.add(p, o->xoffset, o->yoffset, text);
    };
    if (u.nd == 3) {
        // In 3-D, node_data supplies the printed numbers if present. The validity test comes first
        // so that the table is not read with a bad node; label() then drops that node.
        const int *map = m->node_data;
        Faces{m->faces}.each([&](long, const int *nodes, int size) {
            for (int k = 0; k < size; ++k)
                label(nodes[k], map && u.valid(nodes[k]) ? map[nodes[k]] : nodes[k]);
        });
    } else {
        // Only the groups in the real index range contribute nodes, so a node used solely by other
        // groups gets no label.
        Zones{m->zones}.each(true, [&](long, const int *nodes, int size) {
            for (int k = 0; k < size; ++k)
                label(nodes[k], nodes[k]);
        });
    }
    // b.finish() must run first: it moves the last batch into the set whose label count
    // labelling.finish() then reads.
    return labelling.finish(b.finish());
}

int plot_zone_label_ucd(const DBucdmesh *m, const DBucdvar *var, int halign, int valign, int path,
                        int style, const LabelOptions *o)
{
    if (!m || m->nnodes <= 0)
        return 0;
    Ucd u(m);
    if (!u.c[0] || !u.c[1] || (u.nd == 3 && !u.c[2]))
        return 0;
    // Checked before the Labelling exists, so this error leaves no set to free and no attributes
    // sent. face_zone() depends on it for both the single and the full walk.
    if (u.nd == 3 && (!m->faces || !m->faces->zoneno)) {
        ErrorMsg("(plot_zone_label_ucd) -- you have a 3D mesh, but no array which maps faces to "
                 "zones, so Korvex can't label the zones.");
        return -1;
    }
    Labelling labelling(o, halign, valign, path, style, cull_ucd(u, o->nzone, o), m->min_extents,
                        m->max_extents);
    if (o->nzone != 0)
        return labelling.finish(ucd_single_zone(u, o));
    UcdValues vals(var);
    const DBzonelist *zl = m->zones;
    Batch b(labelling.set(), u.nd, false);
    char text[TEXT_LEN];
    auto label = [&](long zone, const int *nodes, int size) {
        if (vals.v) {
            // The variable is indexed by the zone's position in the list, not by its zoneno
            // number, which only goes into the text of labels without a variable.
            if (!vals.text(zone, text, sizeof text))
                return;
        } else {
            std::snprintf(text, sizeof text, "%ld", zone_number(zl, zone) + u.origin());
        }
        float p[3];
        if (u.centre(nodes, size, p))
            b.add(p, o->xoffset, o->yoffset, text);
    };
    // Each external face is labelled at its own centre with the text of its zone, so a zone with
    // two such faces appears twice.
    if (u.nd == 3)
        Faces{m->faces}.each([&](long face, const int *nodes, int size) {
            long zone = face_zone(m, face);
            if (zone >= 0)
                label(zone, nodes, size);
        });
    else
        Zones{zl}.each(true, label);
    return labelling.finish(b.finish());
}

int label_ucd_nodes(const DBucdmesh *m, const DBucdvar *var, int halign, int valign, int path,
                    int style, const LabelOptions *o)
{
    return plot_node_label_ucd(m, var, halign, valign, path, style, o);
}

int label_ucd_zones(const DBucdmesh *m, const DBucdvar *var, int halign, int valign, int path,
                    int style, const LabelOptions *o)
{
    return plot_zone_label_ucd(m, var, halign, valign, path, style, o);
}

int plot_node_label_pm(const DBpointmesh *m, const DBmeshvar *var, int halign, int valign,
                       float height, int path, int color, int style, float xoffset,
                       float yoffset, int count, const char *string, const int *numbers)
{
    if (!m || m->nels <= 0)
        return 0;
    int nd = m->ndims >= 3 ? 3 : 2;
    const float *c[3];
    for (int a = 0; a < 3; ++a)
        c[a] = a < nd ? static_cast<const float *>(m->coords[a]) : nullptr;
    if (!c[0] || !c[1] || (nd == 3 && !c[2]))
        return 0;
    // Points are never culled: the attributes go out here and the batch below has no set.
    text_attributes(style, halign, valign, height, path, color);
    auto point = [&](int i, float *p) {
        for (int a = 0; a < 3; ++a)
            p[a] = c[a] ? c[a][i] : 0.0f;
    };
    Batch b(nullptr, nd, true);
    float p[3];
    // One chosen point takes the caller's string, with an empty text for a null one. A count of 0
    // or less goes on to label all the real points.
    if (count == 1) {
        int i = numbers[0];
        if (i < 0 || i >= m->nels) {
            ErrorMsgf("(plot_node_label_pm) -- you have specified an illegal node. The range is 0 "
                      "to %d.",
                      m->nels - 1);
            return -1;
        }
        point(i, p);
        b.add(p, xoffset, yoffset, string ? string : "");
        return b.finish();
    }
    if (count > 1) {
        ErrorMsg("(plot_node_label_pm) -- node to label must be specified with one node number.");
        return -1;
    }
    Values vals;
    if (var && var->nvals > 0 && var->vals) {
        vals.v = static_cast<const float *>(var->vals[0]);
        vals.n = var->nels;
        vals.ascii = var->ascii_labels;
    }
    char text[TEXT_LEN];
    // Only the range PM_RealPoints returns is labelled; i still indexes the full arrays, so
    // coordinates and values stay in step.
    const PointRange real = PM_RealPoints(m);
    for (int i = real.first; i < real.first + real.count; ++i) {
        if (vals.v) {
            if (!vals.text(i, text, sizeof text))
                continue;
        } else {
            std::snprintf(text, sizeof text, "%d", i + m->origin);
        }
        point(i, p);
        b.add(p, xoffset, yoffset, text);
    }
    return b.finish();
}

// Runs through quad, unstructured and point blocks in that order, stopping at the first nonzero
// result, which is returned. Only the first variable of each block is used.
int PlotLabel(PlotData *pd)
{
    LabelOptions &o = *static_cast<LabelOptions *>(pd->atts);
    const MWD *d = pd->data;
    // The options are tested before any variable is seen, so a plot with both node and zone labels
    // off draws nothing, even if its blocks carry variables.
    if (!d || d->nqmesh + d->numesh + d->npmesh == 0 || (!o.type_n && !o.type_z))
        return 0;
    int h = label_halign(o.hjust), v = label_valign(o.vjust);
    // A block's variable decides which labels it takes: its values go on
    // its nodes or on its zones, whatever the options asked for.
    auto by_centering = [&](bool zonal) {
        o.type_n = zonal ? 0 : 1;
        o.type_z = zonal ? 1 : 0;
        o.type_f = o.type_e = o.type_s = 0;
    };
    int result = 0;
    for (int b = 0; b < d->nqmesh && result == 0; ++b) {
        const QMD *q = d->qmd[b];
        const DBquadvar *var = q->nvars > 0 ? q->vars[0] : nullptr;
        if (var)
            by_centering(var->align[0] != 0);
        if (o.type_n)
            result = label_quad_nodes(q->mesh, var, h, v, 0, 0, &o);
        // With no variable both kinds may be on, and the block then gets node and zone labels one
        // after the other; a failure of the first skips the second.
        if (o.type_z && result == 0)
            result = label_quad_zones(q->mesh, var, h, v, 0, 0, &o);
    }
    for (int b = 0; b < d->numesh && result == 0; ++b) {
        const UMD *u = d->umd[b];
        const DBucdvar *var = u->nvars > 0 ? u->vars[0] : nullptr;
        if (var)
            by_centering(var->centering == MWD_ZONECENT);
        // In 3-D the labels are made from the external faces, so a block without a face list is
        // passed over without an error.
        if (!(d->nspace == 2 || (d->nspace == 3 && u->mesh->faces)))
            continue;
        if (o.type_n)
            result = label_ucd_nodes(u->mesh, var, h, v, 0, 0, &o);
        if (o.type_z && result == 0)
            result = label_ucd_zones(u->mesh, var, h, v, 0, 0, &o);
    }
    for (int b = 0; b < d->npmesh && result == 0; ++b) {
        const PMD *p = d->pmd[b];
        const DBmeshvar *var = p->nvars > 0 ? p->vars[0] : nullptr;
        // Points have no zones, so both kinds of label use the same routine; they differ only in
        // which chosen numbers, node or zone, are passed.
        if (o.type_n)
            result = plot_node_label_pm(p->mesh, var, h, v, o.height, 0, o.color, 0, o.xoffset,
                                        o.yoffset, o.nnode, o.string, o.node);
        if (o.type_z && result == 0)
            result = plot_node_label_pm(p->mesh, var, h, v, o.height, 0, o.color, 0, o.xoffset,
                                        o.yoffset, o.nzone, o.string, o.zone);
    }
    return result;
}
