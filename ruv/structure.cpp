/*
 * The structure store and the editing of the one open structure: the
 * element pointer, the mark ring of labels and user-defined elements,
 * insertion, deletion, emptying, and posting to workstations.
 *
 * A structure's elements always form a null-terminated doubly linked list
 * from `first` to `last` of its store entry, also while it is open, so a
 * structure can be traversed in any state.  The element pointer of the open
 * structure is its current element; null stands for position 0, before the
 * first element.
 */
#include "ruv/ruv_private.h"

#include <unordered_map>
#include <vector>

/* One node per label or user-defined element, in structure order. */
struct RuvMarkNode {
    RuvElement *element;
    RuvMarkNode *next;
    RuvMarkNode *prev;
};

namespace {

const std::size_t STORE_STEP = 64;
const int MARK_NODE_UNITS = (sizeof(RuvMarkNode) + 7) / 8;

std::vector<RuvStructure> store;
std::unordered_map<int, int> store_at;   /* identifier -> index in the store */

/* Where the labels of a structure are, so that a label is found without
 * walking its ring: how many label elements carry a value, and the node of
 * one of them (null when it must be looked for again). */
struct LabelSpot {
    RuvMarkNode *node;
    int count;
};
using LabelIndex = std::unordered_map<int, LabelSpot>;
std::vector<LabelIndex> label_index;     /* parallel to the store */

/* The open structure. */
struct OpenStructure {
    int index = -1;              /* in the store; -1 when none is open */
    RuvElement *ep = nullptr;    /* element pointer; null: position 0 */
    RuvMarkNode ring;            /* sentinel of the circular mark ring */
    RuvMarkNode *rp = nullptr;   /* last mark at or before ep; &ring when none */
} open_s;

bool is_mark(const RuvElement *e)
{
    return e && (e->type == RUV_EL_LABEL || e->type == RUV_EL_USER_DEFINED);
}

RuvStructure &open_entry()
{
    return store[open_s.index];
}

int &label_of(RuvElement *e)
{
    return static_cast<RuvIntData *>(ruv_element_data(e))->value;
}

/* Calls the free function of a user-defined element. */
void free_user_data(RuvElement *e)
{
    if (e->type != RUV_EL_USER_DEFINED)
        return;
    RuvUserDefinedData *d = static_cast<RuvUserDefinedData *>(ruv_element_data(e));
    if (d->free_fn)
        d->free_fn(d->data);
}

void free_all_user_data(RuvElement *first)
{
    for (RuvElement *e = first; e; e = e->next)
        free_user_data(e);
}

void clear_entry(RuvStructure &s)
{
    /* A fresh index: clear() would keep the buckets of every structure
     * ever labelled for the rest of the run. */
    label_index[static_cast<std::size_t>(&s - store.data())] = LabelIndex();
    s.memory = nullptr;
    s.first = s.last = nullptr;
    s.ring_first = s.ring_last = nullptr;
}

void ring_empty()
{
    open_s.ring.element = nullptr;
    open_s.ring.next = open_s.ring.prev = &open_s.ring;
    open_s.rp = &open_s.ring;
    open_s.ep = nullptr;
}

/* A new, active, empty pool for the open structure. */
void open_fresh(RuvStructure &s)
{
    s.memory = pool_new();
    pool_activate(s.memory);
    ring_empty();
}

int add_entry(int id)
{
    if (store.size() == store.capacity())
        store.reserve(store.capacity() + STORE_STEP);
    RuvStructure s{};
    s.id = id;
    store.push_back(s);
    label_index.emplace_back();
    int index = static_cast<int>(store.size()) - 1;
    store_at[id] = index;
    return index;
}

int find_or_add(int id)
{
    int i = ruv_struct_index(id);
    return i >= 0 ? i : add_entry(id);
}

void step_forward()
{
    RuvElement *next = open_s.ep ? open_s.ep->next : open_entry().first;
    if (!next)
        return;
    open_s.ep = next;
    if (is_mark(next))
        open_s.rp = open_s.rp->next;
}

void step_backward()
{
    if (!open_s.ep)
        return;
    if (is_mark(open_s.ep))
        open_s.rp = open_s.rp->prev;
    open_s.ep = open_s.ep->prev;
}

int &label_of(const RuvMarkNode *node)
{
    return label_of(node->element);
}

LabelIndex &open_labels()
{
    return label_index[static_cast<std::size_t>(open_s.index)];
}

/* A label's mark node is about to go from the open structure. */
void label_gone(RuvMarkNode *node)
{
    LabelIndex &labels = open_labels();
    auto it = labels.find(label_of(node));
    if (it == labels.end())
        return;
    if (--it->second.count == 0)
        labels.erase(it);
    else if (it->second.node == node)
        it->second.node = nullptr;
}

/* Takes e out of the open structure's list and gives its memory back;
 * node is its mark node (for marks).  The element pointer is not moved. */
void remove_element(RuvElement *e, RuvMarkNode *node)
{
    RuvStructure &s = open_entry();
    if (node) {
        if (e->type == RUV_EL_LABEL)
            label_gone(node);
        if (open_s.rp == node)
            open_s.rp = node->prev;
        node->prev->next = node->next;
        node->next->prev = node->prev;
        pool_release(node);
    }
    free_user_data(e);
    if (e->prev)
        e->prev->next = e->next;
    else
        s.first = e->next;
    if (e->next)
        e->next->prev = e->prev;
    else
        s.last = e->prev;
    pool_release(e);
}

/* The mark node of a label, searching the ring as the label calls do: from
 * the current element when it is a label, else from the mark after the
 * ring position, forward, wrapping around once. */
RuvMarkNode *find_label(int label, RuvMarkNode *start)
{
    LabelIndex &labels = open_labels();
    auto it = labels.find(label);
    if (it == labels.end())
        return nullptr;
    LabelSpot &spot = it->second;
    /* A label carried once is found wherever the search starts. */
    if (spot.count == 1 && spot.node)
        return spot.node;
    RuvMarkNode *sentinel = &open_s.ring;
    RuvMarkNode *n = start;
    do {
        if (n != sentinel && n->element->type == RUV_EL_LABEL && label_of(n) == label) {
            if (spot.count == 1)
                spot.node = n;
            return n;
        }
        n = n->next;
    } while (n != start);
    return nullptr;
}

/* True when mark node a stands before b in the structure.  Walks forward
 * from both at once: the first to meet the other, or the end of the ring,
 * decides, after steps bounded by twice the shorter walk. */
bool mark_before(const RuvMarkNode *a, const RuvMarkNode *b)
{
    const RuvMarkNode *sentinel = &open_s.ring;
    const RuvMarkNode *from_a = a, *from_b = b;
    for (;;) {
        from_a = from_a->next;
        if (from_a == b)
            return true;
        if (from_a == sentinel)
            return false;
        from_b = from_b->next;
        if (from_b == a)
            return false;
        if (from_b == sentinel)
            return true;
    }
}

RuvMarkNode *label_search_start()
{
    if (open_s.ep && open_s.ep->type == RUV_EL_LABEL)
        return open_s.rp;
    return open_s.rp->next;
}

}  // namespace

RuvStructure *ruv_struct_at(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= store.size())
        return nullptr;
    return &store[index];
}

int ruv_struct_index(int id)
{
    auto it = store_at.find(id);
    return it == store_at.end() ? -1 : it->second;
}

RuvStructure *ruv_struct_find(int id)
{
    return ruv_struct_at(ruv_struct_index(id));
}

int ruv_struct_count(void)
{
    return static_cast<int>(store.size());
}

int ruv_struct_known(int id)
{
    return ruv_struct_index(id) >= 0;
}

RuvElement *ruv_struct_first(int id)
{
    RuvStructure *s = ruv_struct_find(id);
    return s ? s->first : nullptr;
}

void ruv_store_free(void)
{
    for (RuvStructure &s : store) {
        free_all_user_data(s.first);
        pool_free(s.memory);
    }
    std::vector<RuvStructure>().swap(store);
    std::vector<LabelIndex>().swap(label_index);
    store_at.clear();
    if (open_s.index >= 0) {
        /* The open structure went with the store. */
        open_s.index = -1;
        ring_empty();
        ruv_struct_state = RUV_STCL;
    }
}

void ruv_label_written(void)
{
    RuvMarkNode *node = open_s.rp;
    LabelSpot &spot = open_labels().emplace(label_of(node), LabelSpot{nullptr, 0}).first->second;
    if (++spot.count == 1)
        spot.node = node;
}

bool ruv_insert_element(RuvElement *e)
{
    if (open_s.index < 0)
        return false;
    RuvMarkNode *node = nullptr;
    if (is_mark(e)) {
        node = static_cast<RuvMarkNode *>(pool_alloc(MARK_NODE_UNITS));
        if (!node)
            return false;
        node->element = e;
        node->prev = open_s.rp;
        node->next = open_s.rp->next;
        node->next->prev = node;
        open_s.rp->next = node;
        open_s.rp = node;
    }
    RuvStructure &s = open_entry();
    RuvElement *after = open_s.ep;
    e->prev = after;
    e->next = after ? after->next : s.first;
    if (e->next)
        e->next->prev = e;
    else
        s.last = e;
    if (after)
        after->next = e;
    else
        s.first = e;
    open_s.ep = e;
    return true;
}

void POpenStruct(int id)
{
    const char *fn = "POpenStruct";
    if (!ruv_need_open(fn))
        return;
    if (ruv_struct_state != RUV_STCL) {
        ruv_state_error(fn, 1, RUV_STCL, 0);
        return;
    }
    open_s.index = find_or_add(id);
    RuvStructure &s = open_entry();
    if (s.memory) {
        pool_activate(s.memory);
        ring_empty();
        if (s.ring_first) {
            RuvMarkNode *sentinel = &open_s.ring;
            sentinel->next = s.ring_first;
            s.ring_first->prev = sentinel;
            sentinel->prev = s.ring_last;
            s.ring_last->next = sentinel;
            open_s.rp = s.ring_last;
        }
        open_s.ep = s.last;
    } else {
        open_fresh(s);
    }
    ruv_struct_state = RUV_STOP;
}

void PCloseStruct(void)
{
    const char *fn = "PCloseStruct";
    if (!ruv_need_open(fn) || !ruv_need_struct_open(fn))
        return;
    RuvStructure &s = open_entry();
    if (!s.first) {
        pool_free(s.memory);
        clear_entry(s);
    } else {
        RuvMarkNode *sentinel = &open_s.ring;
        if (sentinel->next != sentinel) {
            s.ring_first = sentinel->next;
            s.ring_last = sentinel->prev;
            s.ring_first->prev = nullptr;
            s.ring_last->next = nullptr;
        } else {
            s.ring_first = s.ring_last = nullptr;
        }
        pool_deactivate(s.memory);
    }
    open_s.index = -1;
    ring_empty();
    ruv_struct_state = RUV_STCL;
}

namespace {

void empty_structure(const char *fn, int id)
{
    if (!ruv_need_open(fn))
        return;
    int i = ruv_struct_index(id);
    if (i < 0)
        return;
    RuvStructure &s = store[i];
    free_all_user_data(s.first);
    pool_free(s.memory);
    clear_entry(s);
    if (i == open_s.index)
        open_fresh(s);
}

}  // namespace

void PEmptyStruct(int id)
{
    empty_structure("PEmptyStruct", id);
}

void PDeleteStruct(int id)
{
    empty_structure("PDeleteStruct", id);
}

namespace {

/* The posting calls' check of the workstation: false after the message. */
bool posting_ws(const char *fn, int ws, const char *closed_reason)
{
    if (!ruv_need_ws_open(fn))
        return false;
    int closed = wsl_is_closed(ws);
    if (closed == -1) {
        ruv_error(fn, "the specified workstation is not open");
        return false;
    }
    if (closed) {
        ruv_error(fn, closed_reason);
        return false;
    }
    return true;
}

}  // namespace

void PPostStruct(int ws, int id, double priority)
{
    if (!posting_ws("PPostStruct", ws, "error posting the structure"))
        return;
    wsl_post(ws, id, find_or_add(id), priority);
}

void PUnpostStruct(int ws, int id)
{
    if (posting_ws("PUnpostStruct", ws, "error unposting the structure"))
        wsl_unpost(ws, id);
}

void PUnpostAllStructs(int ws, int)
{
    if (posting_ws("PUnpostAllStructs", ws, "error unposting the structure"))
        wsl_unpost_all(ws);
}

void PSetElementPointer(int position)
{
    if (!ruv_need_struct_open("PSetElementPointer"))
        return;
    open_s.ep = nullptr;
    open_s.rp = &open_s.ring;
    for (int i = 0; i < position; i++) {
        RuvElement *before = open_s.ep;
        step_forward();
        if (open_s.ep == before)
            break;
    }
}

void POffsetElementPointer(int offset)
{
    if (!ruv_need_struct_open("POffsetElementPointer"))
        return;
    for (; offset > 0; offset--) {
        RuvElement *before = open_s.ep;
        step_forward();
        if (open_s.ep == before)
            break;
    }
    for (; offset < 0 && open_s.ep; offset++)
        step_backward();
}

int ruv_element_type(void)
{
    return open_s.index >= 0 && open_s.ep ? open_s.ep->type : -1;
}

int ruv_element_position(void)
{
    if (open_s.index < 0)
        return -1;
    int n = 0;
    for (RuvElement *e = open_s.ep; e; e = e->prev)
        n++;
    return n;
}

void PSetElementPointerAtLabel(int label)
{
    if (!ruv_need_struct_open("PSetElementPointerAtLabel"))
        return;
    RuvMarkNode *n = find_label(label, label_search_start());
    if (n) {
        open_s.ep = n->element;
        open_s.rp = n;
    }
}

void PDeleteElement(void)
{
    if (!ruv_need_struct_open("PDeleteElement"))
        return;
    RuvElement *e = open_s.ep;
    if (!e)
        return;
    open_s.ep = e->prev;
    remove_element(e, is_mark(e) ? open_s.rp : nullptr);
}

void PDeleteElementsBetweenLabels(int label1, int label2)
{
    if (!ruv_need_struct_open("PDeleteElementsBetweenLabels"))
        return;
    RuvMarkNode *start = label_search_start();
    RuvMarkNode *n1 = find_label(label1, start);
    RuvMarkNode *n2 = find_label(label2, start);
    if (!n1 || !n2)
        return;
    if (n1 == n2) {
        open_s.ep = n1->element;
        open_s.rp = n1;
        return;
    }
    /* The pair is taken in structure order whichever was found first. */
    RuvMarkNode *first = mark_before(n1, n2) ? n1 : n2;
    RuvMarkNode *second = first == n1 ? n2 : n1;
    RuvElement *e = first->element->next;
    while (e && e != second->element) {
        RuvElement *next = e->next;
        remove_element(e, is_mark(e) ? first->next : nullptr);
        e = next;
    }
    open_s.ep = first->element;
    open_s.rp = first;
}
