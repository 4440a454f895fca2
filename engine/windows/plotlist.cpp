// Plot types, the plot-node pool, plot lists and the frame ring of each
// display slot, with the labels that place each plot in its frame's plots
// structure: S*10, S*10+1, the plot's attributes, S*10+2.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/data/mwd_cache.h"
#include "engine/shell/messages.h"
#include "engine/shell/util.h"
#include "engine/windows/anim.h"
#include "engine/windows/windows_internal.h"
#include "engine/windows/segcache.h"
#include "engine/windows/view.h"
#include "ruv/ruv.h"

namespace {

struct PlotTypeInfo {
    const char *prefix;   // plot id prefix; "%" matches no plot name
    const char *name;     // name in messages
    int priority;         // lower draws first
    int data;             // counts as a data plot for the mesh companions
};

const PlotTypeInfo PLOT_TYPE_INFO[PLOT_TYPES + 1] = {
    {"bnd", "boundary", 3, 1},          {"smat", "solid-fill boundary", 0, 1},
    {"iso", "contour", 4, 1},           {"pc", "pseudo color", 0, 1},
    {"mesh", "mesh", 2, 0},             {"vec", "vector", 6, 1},
    {"stream", "stream", 5, 1},         {"ribbon", "ribbon", 14, 1},
    {"surf", "surface", 13, 0},         {"%", "curve", 9, 0},
    {"%", "Unknown", 1, 0},             {"pick", "Unknown", 12, 0},
    {"ref", "ref", 10, 0},              {"label", "label", 8, 0},
    {"%", "topol", 0, 1},               {"%", "Unknown", 0, 0},
    {"refl", "refline", 11, 0},         {"%", "Unknown", 0, 0},
    {"block", "block", 1, 1},           {"%", "Unknown", 19, 0},
};
static_assert(sizeof PLOT_TYPE_INFO / sizeof PLOT_TYPE_INFO[0] == PLOT_TYPES + 1,
              "one entry per plot type and the untyped node");

// The pool: blocks of nodes that are never returned to the system.  The
// free nodes are a stack of pointers kept apart from the nodes (its back is
// the next node given out), so that the node after the next is known
// without reading the next one: a copy of a list asks for both ahead.
std::vector<std::unique_ptr<PlotNode[]>> pool_blocks;
std::vector<PlotNode *> free_nodes;
int priorities[PLOT_TYPES];
unsigned long nodes_freed = 0;  // counts FreePlot and FreePlotList calls
bool pool_ready = false;
int highlight_struct = 0;
void (*set_plot_attrs)(int, PlotNode *) = nullptr;

// The structure numbers of plots deleted for good, given to the next new
// plots before any fresh number: the drawing library keeps an entry for
// every structure number it has seen, deleted or not, so a fresh number
// for every plot grew its store for as long as the engine ran.  A number
// is spare once at most, and never while a plot of a frame holds it
// (copies of lists share their plots' numbers but never give them back).
// As many numbers are in use or spare as plots were alive at once, which
// the pool holds, so its room is enough.
std::vector<int> spare_geometry;

int take_geometry()
{
    if (spare_geometry.empty())
        return new_struct_id();
    int id = spare_geometry.back();
    spare_geometry.pop_back();
    return id;
}

void give_back_geometry(int id)
{
    if (id > 0 && std::find(spare_geometry.begin(), spare_geometry.end(), id) == spare_geometry.end())
        spare_geometry.push_back(id);
}

bool add_pool_block()
{
    std::unique_ptr<PlotNode[]> block(new (std::nothrow) PlotNode[PLOT_NODE_BLOCK]);
    if (!block)
        return false;
    // Room for every node of the pool, and for a spare structure number
    // of each, so that freeing never allocates.
    try {
        free_nodes.reserve((pool_blocks.size() + 1) * PLOT_NODE_BLOCK);
        spare_geometry.reserve((pool_blocks.size() + 1) * PLOT_NODE_BLOCK);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Given out in address order.
    for (int i = PLOT_NODE_BLOCK - 1; i >= 0; --i)
        free_nodes.push_back(&block[i]);
    pool_blocks.push_back(std::move(block));
    return true;
}

PlotFrame *new_frame(int annot)
{
    SegmentCache *segment = NewSegmentCache();
    PlotFrame *f = static_cast<PlotFrame *>(std::calloc(1, sizeof(PlotFrame)));
    if (!f) {
        FreeSegmentCache(segment);
        throw std::bad_alloc();
    }
    f->root = new_struct_id();
    f->state = new_struct_id();
    f->plots = new_struct_id();
    f->annot = annot ? annot : new_struct_id();
    f->slice_tool = new_struct_id();
    f->legend = new_struct_id();
    f->next = f->prev = f;
    f->segment = segment;
    return f;
}

// A frame out of its ring, its plots and structures with it (the
// annotation structure is shared by the frames of a slot and stays).
void free_frame(PlotFrame *f)
{
    DestroyPlotList(&f->list);
    PDeleteStruct(f->root);
    PDeleteStruct(f->plots);
    PDeleteStruct(f->state);
    PDeleteStruct(f->legend);
    PDeleteStruct(f->slice_tool);
    FreeSegmentCache(f->segment);
    std::free(f);
}

bool valid_slot(int slot) { return slot >= 0 && slot < MAX_DISPLAYS; }

PlotFrame *current_frame(int slot)
{
    return valid_slot(slot) ? display_slots[slot].current : nullptr;
}

// The labels of a plot, written at the element pointer.
void write_labels(const PlotNode *n)
{
    PLabel(n->label1);
    PLabel(n->label2);
    PLabel(n->label3);
}

void unpost_repost(int slot, PlotFrame *from, PlotFrame *to)
{
    if (from == to || !ws_ready(slot))
        return;
    PUnpostStruct(slot + 1, from->root);
    PPostStruct(slot + 1, to->root, 1.0);
}

}  // namespace

int *dup_ints(const int *values, int count)
{
    if (!values || count <= 0)
        return nullptr;
    int *copy = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(count)));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, values, sizeof(int) * static_cast<size_t>(count));
    return copy;
}

void free_node_arrays(PlotNode *node)
{
    std::free(node->mats);
    node->mats = nullptr;
    node->nmats = 0;
    for (int i = 0; node->speclists && i < node->nspecmats; ++i)
        std::free(node->speclists[i]);
    std::free(node->speclists);
    std::free(node->specmats);
    std::free(node->speccounts);
    std::free(node->allspecies);
    node->speclists = nullptr;
    node->specmats = node->speccounts = node->allspecies = nullptr;
    node->nspecmats = 0;
    std::free(node->blocks);
    node->blocks = nullptr;
    node->nblocks = 0;
}

const char *PlotTypePrefix(int type)
{
    return type >= 0 && type <= PLOT_TYPES ? PLOT_TYPE_INFO[type].prefix : "%";
}
const char *PlotTypeName(int type)
{
    return type >= 0 && type <= PLOT_TYPES ? PLOT_TYPE_INFO[type].name : "Unknown";
}
int PlotTypePriority(int type)
{
    return type >= 0 && type < PLOT_TYPES ? priorities[type] : PLOT_UNKNOWN;
}
int IsDataPlot(int type) { return type >= 0 && type < PLOT_TYPES && PLOT_TYPE_INFO[type].data; }

void SetPlotAttrsHook(void (*fn)(int, PlotNode *)) { set_plot_attrs = fn; }

int PlotPoolBlocks() { return static_cast<int>(pool_blocks.size()); }

void init_plot_pool()
{
    for (int t = 0; t < PLOT_TYPES; ++t)
        priorities[t] = PLOT_TYPE_INFO[t].priority;
    if (!pool_ready && !add_pool_block())
        throw std::bad_alloc();
    pool_ready = true;
}

void write_frame_root(const PlotFrame *f)
{
    POpenStruct(f->root);
    PReferenceStruct(f->state);
    PExecuteStruct(f->plots);
    PExecuteStruct(f->annot);
    PExecuteStruct(f->slice_tool);
    PExecuteStruct(f->legend);
    PCloseStruct();
}

void InitPlotLists()
{
    init_plot_pool();
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot) {
        DisplaySlot &s = display_slots[slot];
        if (s.first)
            continue;
        s.first = s.current = new_frame(0);
        s.nframes = 1;
    }
    highlight_struct = new_struct_id();
    for (DisplaySlot &s : display_slots)
        write_frame_root(s.first);
}

int GetHighlightStruct() { return highlight_struct; }

namespace {

// A node off the free stack, its bytes as they were left.
PlotNode *take_node()
{
    if (free_nodes.empty() && !add_pool_block())
        return nullptr;
    PlotNode *n = free_nodes.back();
    free_nodes.pop_back();
    return n;
}

// Asks for every cache line of a node ahead of its use: the nodes of a
// list lie anywhere in the pool, so the hardware sees no stream to follow.
void prefetch_node(const PlotNode *n, bool for_write)
{
    const char *bytes = reinterpret_cast<const char *>(n);
    for (size_t at = 0; at < sizeof *n; at += 64)
        if (for_write)
            __builtin_prefetch(bytes + at, 1);
        else
            __builtin_prefetch(bytes + at, 0);
}

}  // namespace

PlotNode *AllocPlot()
{
    PlotNode *n = take_node();
    if (!n)
        return nullptr;
    std::memset(static_cast<void *>(n), 0, sizeof *n);
    n->type = PLOT_UNKNOWN;
    n->priority = PLOT_UNKNOWN;
    n->status = -1;
    return n;
}

int FreePlot(PlotNode *node)
{
    if (!node)
        return -1;
    free_node_arrays(node);
    MWD_CacheForgetUser(node);
    free_nodes.push_back(node);
    ++nodes_freed;
    return 0;
}

int FreePlotList(PlotNode *first)
{
    if (!first)
        return -1;
    // The list's first node is given out first again.
    size_t top = free_nodes.size();
    for (PlotNode *n = first; n; n = n->next) {
        free_node_arrays(n);
        MWD_CacheForgetUser(n);
        free_nodes.push_back(n);
    }
    std::reverse(free_nodes.begin() + static_cast<std::ptrdiff_t>(top), free_nodes.end());
    ++nodes_freed;
    return 0;
}

void DestroyPlotList(PlotNode **head)
{
    if (!head || !*head)
        return;
    for (PlotNode *n = *head; n; n = n->next) {
        PDeleteStruct(n->geometry);
        give_back_geometry(n->geometry);
    }
    PEmptyStruct((*head)->plots_struct);
    FreePlotList(*head);
    *head = nullptr;
}

PlotNode *NewPlot(int slot, int type)
{
    if (type < 0 || type >= PLOT_TYPES || !windows_initialised() || !valid_slot(slot))
        return nullptr;
    PlotFrame *f = display_slots[slot].current;
    PlotNode *n = AllocPlot();
    if (!n)
        return nullptr;
    n->type = type;
    n->priority = priorities[type];
    // Letters, lines and curves are placed from the window's display
    // origin as it is now; a plot of data moves there when drawn.
    n->origin_kind = PLOT_ORIGIN_WINDOW;
    GetDisplayOrigin(slot, n->origin);
    // The new plot goes after the last one of the same or a lower
    // priority.  The list is in priority order, so the walk may start from
    // any plot of the list of no higher priority: the newest plot of the
    // closest such priority, while no node has been freed since it was
    // added (a node leaves a list only to be freed).
    if (f->newest_stamp != nodes_freed) {
        std::fill(f->newest, f->newest + PLOT_TYPES, nullptr);
        f->newest_stamp = nodes_freed;
    }
    PlotNode *before = nullptr;
    for (PlotNode *hint : f->newest)
        if (hint && hint->priority <= n->priority && (!before || hint->priority > before->priority))
            before = hint;
    if (!before && f->list && f->list->priority <= n->priority)
        before = f->list;
    if (before)
        while (before->next && before->next->priority <= n->priority)
            before = before->next;
    if (before) {
        n->next = before->next;
        before->next = n;
    } else {
        n->next = f->list;
        f->list = n;
    }
    f->newest[type] = n;
    n->plots_struct = f->plots;
    n->geometry = take_geometry();
    n->label1 = n->geometry * 10;
    n->label2 = n->label1 + 1;
    n->label3 = n->label1 + 2;
    n->rebuild = 0;
    POpenStruct(f->plots);
    if (before) {
        PSetElementPointer(0);
        PSetElementPointerAtLabel(before->label3);
    } else {
        PSetElementPointer(0);
    }
    write_labels(n);
    PCloseStruct();
    UpdateCompanions(1, f, type, slot);
    return n;
}

PlotNode *FindNthPlot(PlotNode *list, int type, int n, int *passed)
{
    int seen = 0;
    PlotNode *found = nullptr;
    if (type >= 0 && type < PLOT_TYPES)
        for (PlotNode *p = list; p; p = p->next)
            if (p->type == type && ++seen == n) {
                found = p;
                break;
            }
    if (passed)
        *passed = seen;
    return found;
}

PlotNode *FindPlot(int slot, int type, int n)
{
    PlotFrame *f = current_frame(slot);
    return f ? FindNthPlot(f->list, type, n, nullptr) : nullptr;
}

PlotNode *GetPlotList(int slot)
{
    PlotFrame *f = current_frame(slot);
    return f ? f->list : nullptr;
}

int FrameHasPlots(int slot) { return GetPlotList(slot) != nullptr; }

int FirstPlotIsType(int slot, int type)
{
    PlotNode *n = GetPlotList(slot);
    return n && n->type == type;
}

int RemovePlotFromStructure(PlotNode *node)
{
    if (!node)
        return -1;
    PDeleteStruct(node->geometry);
    POpenStruct(node->plots_struct);
    PSetElementPointer(0);
    PDeleteElementsBetweenLabels(node->label1, node->label2);
    PDeleteElementsBetweenLabels(node->label2, node->label3);
    PSetElementPointer(0);
    PSetElementPointerAtLabel(node->label3);
    for (int i = 0; i < 3; ++i)
        PDeleteElement();
    PCloseStruct();
    return 0;
}

int DeletePlotFromList(PlotNode **head, int type, int n)
{
    if (!head)
        return -1;
    PlotNode *target = FindNthPlot(*head, type, n, nullptr);
    if (!target)
        return -1;
    PlotNode **link = head;
    while (*link != target)
        link = &(*link)->next;
    *link = target->next;
    RemovePlotFromStructure(target);
    give_back_geometry(target->geometry);
    FreePlot(target);
    return 0;
}

int DeletePlotsOfType(int slot, int type)
{
    PlotFrame *f = current_frame(slot);
    if (!f || !windows_initialised())
        return -1;
    while (DeletePlotFromList(&f->list, type, 1) == 0) {
    }
    return 0;
}

int HidePlot(PlotNode *node)
{
    if (!node || node->hidden)
        return -1;
    node->hidden = 1;
    POpenStruct(node->plots_struct);
    PSetElementPointer(0);
    PDeleteElementsBetweenLabels(node->label2, node->label3);
    PCloseStruct();
    return 0;
}

int ShowPlot(PlotNode *node, PlotNode *list, int n, int slot)
{
    if (!node || !node->hidden)
        return -1;
    if (node->type == PLOT_COMPANION) {
        PlotNode *mesh = FindNthPlot(list, PLOT_MESH, n, nullptr);
        if (!mesh || mesh->hidden)
            return -1;
    }
    node->hidden = 0;
    if (set_plot_attrs)
        set_plot_attrs(slot, node);
    return 0;
}

int HideShowPlot(PlotNode *list, int type, int n, int mode, int slot)
{
    PlotNode *node = FindNthPlot(list, type, n, nullptr);
    if (!node)
        return -2;
    return mode == 0 ? HidePlot(node) : ShowPlot(node, list, n, slot);
}

PlotNode *CopyPlotList(PlotNode *first)
{
    // The copy made so far goes back to the pool when a copy of an array
    // finds no memory: each node joins it before its arrays are copied,
    // holding none of the original's.
    PlotNode *head = nullptr, **tail = &head;
    std::unique_ptr<PlotNode *, void (*)(PlotNode **)> copied(&head, [](PlotNode **h) { FreePlotList(*h); });
    for (PlotNode *p = first; p; p = p->next) {
        PlotNode *c = take_node();
        if (!c)
            throw std::bad_alloc();
        if (p->next)
            prefetch_node(p->next, false);
        if (!free_nodes.empty())
            prefetch_node(free_nodes.back(), true);
        std::memcpy(static_cast<void *>(c), p, sizeof *c);
        c->next = nullptr;
        c->mats = c->blocks = c->specmats = c->speccounts = c->allspecies = nullptr;
        c->speclists = nullptr;
        *tail = c;
        tail = &c->next;
        c->mats = dup_ints(p->mats, p->nmats);
        c->blocks = dup_ints(p->blocks, p->nblocks);
        if (p->nspecmats > 0) {
            c->specmats = dup_ints(p->specmats, p->nspecmats);
            c->speccounts = dup_ints(p->speccounts, p->nspecmats);
            c->allspecies = dup_ints(p->allspecies, p->nspecmats);
            c->speclists = static_cast<int **>(std::calloc(p->nspecmats, sizeof(int *)));
            if (!c->speclists)
                throw std::bad_alloc();
            for (int i = 0; i < p->nspecmats; ++i)
                c->speclists[i] = dup_ints(p->speclists[i], p->speccounts[i]);
        }
    }
    copied.release();
    return head;
}

// ------------------------------------------------------------ frames

int NewFrame(int slot)
{
    if (!valid_slot(slot) || !display_slots[slot].first)
        return -1;
    DisplaySlot &s = display_slots[slot];
    PlotFrame *f = new_frame(s.current->annot);
    // Its root is written before it joins the ring, which then takes no
    // memory.
    try {
        write_frame_root(f);
    } catch (const std::bad_alloc &) {
        free_frame(f);
        throw;
    }
    PlotFrame *last = s.first->prev;
    f->prev = last;
    f->next = s.first;
    last->next = f;
    s.first->prev = f;
    ++s.nframes;
    return 0;
}

int DeleteFrames(int slot)
{
    if (!valid_slot(slot) || !display_slots[slot].first)
        return -1;
    DisplaySlot &s = display_slots[slot];
    PlotFrame *keep = s.current;
    for (PlotFrame *f = keep->next; f != keep;) {
        PlotFrame *next = f->next;
        free_frame(f);
        f = next;
    }
    keep->next = keep->prev = keep;
    s.first = keep;
    s.nframes = 1;
    return 0;
}

namespace {
void empty_frame(PlotFrame *f)
{
    f->pending = 0;
    f->visible_data_plots = 0;
    DestroyPlotList(&f->list);
    PEmptyStruct(f->plots);
    PEmptyStruct(f->legend);
    PEmptyStruct(f->slice_tool);
    PEmptyStruct(f->state);
}
}  // namespace

int EmptyFrames(int slot)
{
    if (!valid_slot(slot) || !display_slots[slot].first)
        return -1;
    DisplaySlot &s = display_slots[slot];
    PlotFrame *f = s.first;
    do {
        empty_frame(f);
        f = f->next;
    } while (f != s.first);
    PEmptyStruct(s.first->annot);
    PEmptyStruct(s.first->slice_tool);
    return 0;
}

int EmptyCurrentFrame(int slot)
{
    PlotFrame *f = current_frame(slot);
    if (!f)
        return -1;
    f->pending = 0;
    f->visible_data_plots = 0;
    DestroyPlotList(&f->list);
    PEmptyStruct(f->plots);
    PEmptyStruct(f->legend);
    PEmptyStruct(f->state);
    return 0;
}

int GotoFrame(int slot, int n)
{
    if (!valid_slot(slot) || !display_slots[slot].first || n < 0)
        return -1;
    DisplaySlot &s = display_slots[slot];
    PlotFrame *f = s.first;
    for (int i = 0; i < n; ++i)
        f = f->next;
    unpost_repost(slot, s.current, f);
    s.current = f;
    return 0;
}

int NextFrame(int slot)
{
    PlotFrame *f = current_frame(slot);
    if (!f)
        return -1;
    unpost_repost(slot, f, f->next);
    display_slots[slot].current = f->next;
    return 0;
}

int PrevFrame(int slot)
{
    PlotFrame *f = current_frame(slot);
    if (!f)
        return -1;
    unpost_repost(slot, f, f->prev);
    display_slots[slot].current = f->prev;
    return 0;
}

int GetFrameIndex(int slot)
{
    if (!current_frame(slot))
        return 0;
    int i = 0;
    for (PlotFrame *f = display_slots[slot].first; f != display_slots[slot].current; f = f->next)
        ++i;
    return i;
}

int GetFrameCount(int slot) { return valid_slot(slot) ? display_slots[slot].nframes : 0; }
PlotFrame *GetCurrentFrame(int slot) { return current_frame(slot); }
PlotFrame *GetFirstFrame(int slot) { return valid_slot(slot) ? display_slots[slot].first : nullptr; }

int CopyFrameRing(int from, int to)
{
    if (!valid_slot(from) || !valid_slot(to) || from == to || !display_slots[from].first)
        return -1;
    DeleteFrames(to);
    while (display_slots[to].nframes < display_slots[from].nframes)
        NewFrame(to);
    return GotoFrame(to, GetFrameIndex(from));
}

int GetFrameRootStruct(int slot)
{
    PlotFrame *f = current_frame(slot);
    return f ? f->root : 0;
}
int GetFrameStateStruct(int slot)
{
    PlotFrame *f = current_frame(slot);
    return f ? f->state : 0;
}
int GetFramePlotsStruct(int slot)
{
    PlotFrame *f = current_frame(slot);
    return f ? f->plots : -1;
}
int GetFrameAnnotStruct(int slot)
{
    PlotFrame *f = current_frame(slot);
    return f ? f->annot : 0;
}
int GetFrameLegendStruct(int slot)
{
    PlotFrame *f = current_frame(slot);
    return f ? f->legend : 0;
}
int GetFrameSliceToolStruct(int slot)
{
    PlotFrame *f = current_frame(slot);
    return f ? f->slice_tool : 0;
}

int SetFramePending(int slot, int flag)
{
    PlotFrame *f = current_frame(slot);
    if (!f)
        return 0;
    int previous = f->pending;
    f->pending = flag;
    return previous;
}

int GetFramePending(int slot)
{
    PlotFrame *f = current_frame(slot);
    return f ? f->pending : 0;
}

void FreePlotLists()
{
    bool ruv_open = ruv_system_state == RUV_PHOP;
    for (DisplaySlot &s : display_slots) {
        PlotFrame *first = s.first;
        if (!first)
            continue;
        PlotFrame *f = first;
        do {
            PlotFrame *next = f->next;
            if (ruv_open) {
                DestroyPlotList(&f->list);
                for (int id : {f->root, f->state, f->plots, f->legend, f->slice_tool})
                    PDeleteStruct(id);
                if (f == first)
                    PDeleteStruct(f->annot);
            } else if (f->list) {
                FreePlotList(f->list);
            }
            FreeSegmentCache(f->segment);
            std::free(f);
            f = next;
        } while (f != first);
        s.first = s.current = nullptr;
        s.nframes = 0;
    }
    // The slice tool's box drawn while a 3-D view moves.
    if (ruv_open && highlight_struct)
        PDeleteStruct(highlight_struct);
}

// ------------------------------------------------ companions and rings

int UpdateCompanions(int mode, PlotFrame *frame, int type, int slot)
{
    if (!frame || (mode != 2 && !IsDataPlot(type)))
        return 0;
    if (mode == 1 && ++frame->visible_data_plots != 1)
        return 0;
    if (mode == 0 && (frame->visible_data_plots == 0 || --frame->visible_data_plots != 0))
        return 0;
    int count = 0;
    FindNthPlot(frame->list, PLOT_COMPANION, -1, &count);
    for (int i = 1; i <= count; ++i) {
        if (mode != 2) {
            HideShowPlot(frame->list, PLOT_COMPANION, i, mode == 1 ? 0 : 1, slot);
            continue;
        }
        PlotNode *c = FindNthPlot(frame->list, PLOT_COMPANION, i, nullptr);
        PlotNode *mesh = FindNthPlot(frame->list, PLOT_MESH, i, nullptr);
        if (mesh && mesh->hidden) {
            c->hidden = 0;
            HidePlot(c);
        } else if (!c->hidden && frame->visible_data_plots > 0) {
            HidePlot(c);
        }
    }
    return 0;
}

int ReevaluateCompanions(int slot)
{
    return UpdateCompanions(2, current_frame(slot), PLOT_COMPANION, slot);
}

int DeletePlotInAllFrames(int slot, int type, int n)
{
    if (!valid_slot(slot) || !display_slots[slot].first)
        return -1;
    PlotFrame *first = display_slots[slot].first, *f = first;
    bool any = false;
    do {
        PlotNode *p = FindNthPlot(f->list, type, n, nullptr);
        int hidden = p ? p->hidden : 1;
        if (DeletePlotFromList(&f->list, type, n) == 0) {
            any = true;
            if (!hidden)
                UpdateCompanions(0, f, type, slot);
        }
        f = f->next;
    } while (f != first);
    return any ? 0 : -1;
}

int HideShowInAllFrames(int slot, int type, int n, int mode, int quiet)
{
    if (!valid_slot(slot) || !display_slots[slot].first)
        return 0;
    PlotFrame *first = display_slots[slot].first, *f = first;
    do {
        if (!(type == PLOT_COMPANION && f->visible_data_plots > 0) &&
            HideShowPlot(f->list, type, n, mode, slot) == 0 && !quiet)
            UpdateCompanions(mode, f, type, slot);
        f = f->next;
    } while (f != first);
    return 0;
}

namespace {

// The plot is drawn again when its frame is next shown.
void invalidate_node(PlotNode *p)
{
    PDeleteStruct(p->geometry);
    POpenStruct(p->plots_struct);
    PSetElementPointer(0);
    PDeleteElementsBetweenLabels(p->label1, p->label2);
    PDeleteElementsBetweenLabels(p->label2, p->label3);
    PCloseStruct();
    free_node_arrays(p);
    p->rebuild = 1;
}

}  // namespace

void InvalidatePlotNode(PlotNode *node)
{
    if (pool_ready && node)
        invalidate_node(node);
}

int InvalidatePlot(PlotNode *list, int type, int n)
{
    if (!pool_ready || !list || type < 0 || type >= PLOT_TYPES)
        return -1;
    if (PlotNode *p = FindNthPlot(list, type, n, nullptr))
        invalidate_node(p);
    return 0;
}

int InvalidatePlotInOtherFrames(int slot, int type, int n)
{
    if (!valid_slot(slot) || !display_slots[slot].first)
        return -1;
    PlotFrame *cur = display_slots[slot].current;
    for (PlotFrame *f = cur->next; f != cur; f = f->next)
        InvalidatePlot(f->list, type, n);
    AnimMarkFramesToBuild(slot);
    return 0;
}

int InvalidateOtherFrames(int slot)
{
    if (!pool_ready || !valid_slot(slot) || !display_slots[slot].first)
        return -1;
    PlotFrame *cur = display_slots[slot].current;
    for (PlotFrame *f = cur->next; f != cur; f = f->next)
        for (PlotNode *p = f->list; p; p = p->next)
            if (p->type >= 0 && p->type < PLOT_TYPES && p->type != PLOT_CURVE && p->type != PLOT_PICK &&
                p->type != PLOT_COMPANION)
                invalidate_node(p);
    AnimMarkFramesToBuild(slot);
    return 0;
}

int ResetPlotsStructure(int slot)
{
    PlotFrame *f = current_frame(slot);
    if (!f)
        return -1;
    for (PlotNode *p = f->list; p; p = p->next)
        PDeleteStruct(p->geometry);
    PEmptyStruct(f->plots);
    POpenStruct(f->plots);
    for (PlotNode *p = f->list; p; p = p->next)
        write_labels(p);
    PCloseStruct();
    PEmptyStruct(f->annot);
    return 0;
}
