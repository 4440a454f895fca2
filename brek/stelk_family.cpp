// The Stelk family reader: members, header, title, state index, slot
// layout, materials, geometry, coordinates and activity of a state.

#include "brek/stelk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Opens a family by checking its header, measuring its members, reading the connectivity and
// working out where the states and their blocks lie. Each of these steps uses the results of the
// earlier ones, so their order in db_stel_open matters. Later reads go through stel_read, which
// treats the members as one run of bytes and keeps a single descriptor open. stel_load_current
// then brings in geometry, coordinates and activity on demand, and loaded_state records which
// state the arrays hold.
enum { HEADER_READ_OFFSET = 60, HEADER_READ_WORDS = 40 };

// Largest state or geometry we index: keeps every sum of sizes in 64 bits.
const int64_t SIZE_LIMIT = INT64_C(1) << 60;

// A header value, words 15.. (index 0 is word 15).
int word(const int32_t *w, int n)
{
    // The buffer starts at byte 60, which is word 15, so word 35 is w[20]. With 40 words read, n
    // must lie between 15 and 54.
    return w[n - 15];
}

// May be called repeatedly; both fields go back to -1 together, which open_member relies on.
void close_descriptor(stel_family *f)
{
    if (f->fd >= 0)
        close(f->fd);
    f->fd = -1;
    f->open_member = -1;
}

// Keeps the current descriptor while reads stay in the same member and otherwise replaces it.
// After a failure no member is open.
bool open_member(stel_family *f, int member)
{
    if (f->open_member == member && f->fd >= 0)
        return true;
    close_descriptor(f);
    std::string name;
    stel_member_name(f->base, member, name);
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    f->fd = fd;
    f->open_member = member;
    return true;
}

// Succeeds only when all bytes arrive. Short reads are continued, an interrupted call is repeated,
// and a return of 0, the end of the file, counts as failure. pread takes its own offset, so the
// shared descriptor has no position to keep.
bool read_fully(int fd, int64_t offset, char *dest, int64_t length)
{
    while (length > 0) {
        ssize_t n = pread(fd, dest, static_cast<size_t>(std::min<int64_t>(length, 1 << 30)),
                          static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        dest += n;
        offset += n;
        length -= n;
    }
    return true;
}

// Title: six characters to a word when characters 6 and 7 of every group
// of eight are blanks; trailing white space removed, position 0 kept.
void clean_title(char *title)
{
    // All five groups must have the two blanks. Then 6 characters of each are moved together,
    // "abcdef  ghijkl  " becoming "abcdefghijkl", and the last 10 places stay blank.
    bool six = true;
    for (int g = 0; g < 5; g++)
        if (title[8 * g + 6] != ' ' || title[8 * g + 7] != ' ')
            six = false;
    if (six) {
        char packed[STEL_TITLE_LEN + 1];
        memset(packed, ' ', STEL_TITLE_LEN);
        packed[STEL_TITLE_LEN] = '\0';
        for (int g = 0; g < 5; g++)
            memcpy(packed + 6 * g, title + 8 * g, 6);
        memcpy(title, packed, STEL_TITLE_LEN + 1);
    }
    title[STEL_TITLE_LEN] = '\0';
    int n = static_cast<int>(strlen(title));
    // Stopping at n = 1 leaves a title of blanks as a single blank.
    while (n > 1 && (title[n - 1] == ' ' || title[n - 1] == '\t' || title[n - 1] == '\n' ||
                     title[n - 1] == '\r' || title[n - 1] == '\0'))
        title[--n] = '\0';
}

// The first name that is missing ends the family, so members have no gaps. The sizes taken here
// are the ones that all later offset arithmetic uses.
void count_members(stel_family *f)
{
    std::string name;
    for (int i = 0; i < STEL_MEMBERS_MAX; i++) {
        stel_member_name(f->base, i, name);
        struct stat st;
        // The base may be another kind of file, but a directory that happens to be called base01
        // must not count as a member.
        if (stat(name.c_str(), &st) != 0 || (i > 0 && !S_ISREG(st.st_mode)))
            break;
        f->member_size.push_back(static_cast<int64_t>(st.st_size));
        f->total_size += static_cast<int64_t>(st.st_size);
    }
}

// Moves (member, p) so that p does not exceed its member's size.  false
// when the members end first.
bool settle(const stel_family *f, int &member, int64_t &p)
{
    int n = static_cast<int>(f->member_size.size());
    // A position equal to the member's size is not moved on. With sizes 100 and 200, (0, 150)
    // becomes (1, 50) while (0, 100) stays; stel_read copes with that by taking 0 bytes there.
    while (member < n && p > f->member_size[member]) {
        p -= f->member_size[member];
        member++;
    }
    return member < n;
}

// Bytes of the family from (member, offset) to its end.
int64_t bytes_from(const stel_family *f, int member, int64_t offset)
{
    // Starts below zero so that the whole sizes of all members from this one on can be added.
    int64_t left = -offset;
    for (size_t m = static_cast<size_t>(member); m < f->member_size.size(); m++)
        left += f->member_size[m];
    return left;
}

// Words per element: solids 8 nodes and a material, shells 4 and a material, beams 6 of which the
// last is the material. With 8 nodes and one solid this is 4 * (24 + 9) = 132 bytes, the header
// not included.
int64_t geometry_bytes(const stel_family *f)
{
    return 4 * (static_cast<int64_t>(f->ndim) * f->nnodes + 9LL * f->nsolid +
                5LL * f->nshell + 6LL * f->nbeam);
}

// S, or SIZE_LIMIT + 1 for a state too large to index.  The counts are
// checked non-negative beforehand; the sum is taken in 128 bits.
int64_t state_bytes(const stel_family *f)
{
    typedef __int128 wide;
    wide nnodes = f->nnodes;
    wide s;
    // The time word, then one value per node, or four when temp_flag is 4: 10 nodes then make 4 +
    // 160 = 164 bytes.
    if (f->code == 1) {
        s = 4 + 4 * nnodes * (f->temp_flag == 4 ? 4 : 1);
    } else {
        // When activity is in use, each element has one more word in the state.
        wide extra = f->activity_in_use() ? 1 : 0;
        wide vs = f->solid_values + (f->nsolid > 0 ? extra : 0);
        wide vsh = f->shell_values + (f->nshell > 0 ? extra : 0);
        wide vb = f->beam_values + (f->nbeam > 0 ? extra : 0);
        // For example 8 nodes with coordinates only, one solid with 7 values and 6 globals,
        // without activity: 4 + 4 * (24 + 7 + 6) = 152 bytes.
        s = 4 + 4 * (nnodes * f->temp_flag +
                     wide(f->ndim) * nnodes * (wide(f->coord_flag) + f->vel_flag + f->acc_flag) +
                     f->nsolid * vs + f->nshell * vsh + f->nbeam * vb + f->nglobal);
    }
    return s > SIZE_LIMIT ? SIZE_LIMIT + 1 : static_cast<int64_t>(s);
}

// Where the activity words of a state begin: after the blocks the header
// counts, without the activity words themselves.
int64_t activity_offset(const stel_family *f)
{
    typedef __int128 wide;
    wide nnodes = f->nnodes;
    // For codes other than 1 this is state_bytes less the activity words, which stand at the end.
    // It must change together with that sum, or the activity would be read from the wrong place.
    wide at = 4 + 4 * (nnodes * f->temp_flag +
                       wide(f->ndim) * nnodes * (wide(f->coord_flag) + f->vel_flag + f->acc_flag) +
                       wide(f->nsolid) * f->solid_values + wide(f->nshell) * f->shell_values +
                       wide(f->nbeam) * f->beam_values + f->nglobal);
    return at > SIZE_LIMIT ? SIZE_LIMIT + 1 : static_cast<int64_t>(at);
}

void index_states(stel_family *f)
{
    // db_stel_open has made sure that this is positive, which the division and the loops below
    // need.
    int64_t S = f->state_size;
    int n = static_cast<int>(f->member_size.size());
    int64_t room = f->total_size / S + 1;
    int member = 0;
    // The first state can begin only after header and geometry, which may themselves run over
    // several members.
    int64_t p = STEL_HEADER_BYTES + geometry_bytes(f);
    if (!settle(f, member, p))
        return;
    // Enters a state only if S bytes remain from its start to the end of the family, so a state
    // cut off at the end is left out.
    auto record = [&](int m, int64_t off) {
        if (static_cast<int64_t>(f->states.size()) >= room || bytes_from(f, m, off) < S)
            return false;
        f->states.push_back({m, off, 0.0f});
        return true;
    };
    // With a single member the states follow each other directly. If the geometry ends at byte 400
    // of 1000 and S is 250, they start at 400 and 650; one at 900 would not fit.
    if (n == 1) {
        while (p + S <= f->member_size[0] && record(0, p))
            p += S;
    } else if (S > f->member_size[1]) {
        // Every state starts a member.
        while (member < n) {
            // Steps over the members that the geometry, or the state before, occupies. With S =
            // 250, a base of 400 bytes filled by the geometry and six members of 100, the states
            // start at members 1 and 4.
            while (p > 0 && member < n) {
                p -= f->member_size[member];
                member++;
            }
            if (member >= n || !record(member, 0))
                break;
            p = S;
        }
    } else {
        while (member < n) {
            // Here a state lies whole within one member, and a remainder too short for one is
            // skipped. The loop ends because each turn either moves p by S or goes to the next
            // member.
            if (p + S <= f->member_size[member]) {
                if (!record(member, p))
                    break;
                p += S;
            } else {
                member++;
                p = 0;
            }
        }
    }
    // The first word of a state is its time.
    for (stel_state &s : f->states) {
        float t = 0.0f;
        stel_read(f, s.member, s.offset, 4, &t);
        s.time = t;
    }
}

// Reads count records of `width` words at (member 0, *offset) and advances it.
bool read_records(stel_family *f, int64_t &offset, int count, int width, std::vector<int32_t> &out)
{
    out.assign(static_cast<size_t>(count) * static_cast<size_t>(width), 0);
    int64_t bytes = 4LL * count * width;
    // For count 0 nothing is read and the offset does not move. Otherwise it ends just past the
    // records, where the next kind of element begins.
    if (count > 0 && stel_read(f, 0, offset, bytes, out.data()) != 0)
        return false;
    offset += bytes;
    return true;
}

// Keeps `keep` node numbers (counted from 1, checked against nnodes) of each
// record and its material word.
bool take_elements(const stel_family *f, const std::vector<int32_t> &rec, int width, int keep,
                   int mat_word, std::vector<int> &nodes, std::vector<int> &mats)
{
    size_t count = rec.size() / static_cast<size_t>(width);
    nodes.resize(count * static_cast<size_t>(keep));
    mats.resize(count);
    for (size_t e = 0; e < count; e++) {
        const int32_t *r = &rec[e * static_cast<size_t>(width)];
        for (int k = 0; k < keep; k++) {
            // File numbers run from 1 to nnodes and are stored from 0. Refusing others here lets
            // later code index by node without checking again.
            if (r[k] < 1 || r[k] > f->nnodes)
                return false;
            nodes[e * static_cast<size_t>(keep) + static_cast<size_t>(k)] = r[k] - 1;
        }
        mats[e] = r[mat_word];
    }
    return true;
}

bool read_connectivity(stel_family *f)
{
    // The connectivity follows the coordinates, in the order solids, beams, shells. Each
    // read_records call moves the offset to the next kind, so the three steps cannot change
    // places.
    int64_t offset = STEL_HEADER_BYTES + 4LL * f->ndim * f->nnodes;
    std::vector<int32_t> rec;
    if (!read_records(f, offset, f->nsolid, 9, rec) ||
        !take_elements(f, rec, 9, 8, 8, f->solid_nodes, f->solid_mat))
        return false;
    // Only the first two words are kept as nodes, and the material is word 5; the words between
    // are not used.
    if (!read_records(f, offset, f->nbeam, 6, rec) ||
        !take_elements(f, rec, 6, 2, 5, f->beam_nodes, f->beam_mat))
        return false;
    if (!read_records(f, offset, f->nshell, 5, rec) ||
        !take_elements(f, rec, 5, 4, 4, f->shell_nodes, f->shell_mat))
        return false;
    // Collects the distinct materials in ascending order, leaving out numbers below 1. Materials
    // 3, 1, 3 on solids and 2, 0 on shells give 1, 2, 3.
    std::vector<int> all;
    for (const std::vector<int> *m : {&f->solid_mat, &f->beam_mat, &f->shell_mat})
        for (int v : *m)
            if (v >= 1)
                all.push_back(v);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    f->matnos = all;
    return true;
}

// The values tested enter size sums or are cast to size_t, where a negative one would turn into a
// huge size. The words kept without a meaning are not tested, as no size depends on them.
bool header_sane(const stel_family *f)
{
    const int counts[] = {f->nnodes, f->nglobal, f->temp_flag, f->coord_flag, f->vel_flag,
                          f->acc_flag, f->nsolid, f->solid_values, f->nbeam, f->beam_values,
                          f->nshell, f->shell_values};
    for (int c : counts)
        if (c < 0)
            return false;
    return true;
}

// xyz must hold 3 values for each node, stored node by node.
void split_coords(stel_family *f, const std::vector<float> &xyz)
{
    size_t n = static_cast<size_t>(f->nnodes);
    f->x.resize(n);
    f->y.resize(n);
    f->z.resize(n);
    for (size_t i = 0; i < n; i++) {
        f->x[i] = xyz[3 * i];
        f->y[i] = xyz[3 * i + 1];
        f->z[i] = xyz[3 * i + 2];
    }
}

}  // namespace

// Member 0 is the base itself, member 7 gets 07 appended and member 100 gets 100.
void stel_member_name(const std::string &base, int i, std::string &name)
{
    if (i == 0) {
        name = base;
        return;
    }
    char digits[16];
    snprintf(digits, sizeof digits, i < 100 ? "%02d" : "%03d", i);
    name = base + digits;
}

// Reads across member borders: with members of 400 and 100 bytes, 100 bytes at offset 350 come
// half from the end of the first and half from the start of the second. After a failure dest keeps
// what had been read up to then.
int stel_read(stel_family *f, int member, int64_t offset, int64_t length, void *dest)
{
    char *out = static_cast<char *>(dest);
    int n = static_cast<int>(f->member_size.size());
    if (member < 0 || offset < 0 || length < 0)
        return -2;
    // Past the last member there is nothing to read, which is an error only if something was asked
    // for.
    if (!settle(f, member, offset))
        return length > 0 ? -2 : 0;
    while (length > 0) {
        if (member >= n)
            return -2;
        if (!open_member(f, member))
            return -1;
        // May be 0 when the offset sits exactly at the member's end; the loop then goes on with
        // the next member at 0.
        int64_t take = std::min(f->member_size[member] - offset, length);
        if (take > 0 && !read_fully(f->fd, offset, out, take))
            return -2;
        out += take;
        length -= take;
        member++;
        offset = 0;
    }
    return 0;
}

void stel_layout_state(stel_family *f)
{
    // Start with all slots absent, so that a block not set below is known by its offset of -1.
    for (stel_slot &s : f->slots)
        s = stel_slot();
    // The components of a block share offset and stride: the value of entity e is at offset + 4 *
    // (e * stride + component).
    auto set = [&](int slot, int64_t offset, int64_t count, int stride, int component) {
        stel_slot &s = f->slots[slot];
        s.offset = offset;
        s.count = count;
        s.stride = stride;
        s.component = component;
    };
    int64_t nnodes = f->nnodes, nd = f->ndim;
    // The blocks begin after the time word and the globals, at byte 28 for 6 globals.
    int64_t b = 4 * (int64_t(f->nglobal) + 1);
    if (f->code == 1) {
        set(0, b, nnodes, 1, 0);
        if (f->temp_flag == 4)
            for (int c = 0; c < 3; c++)
                set(1 + c, b + 4 * nnodes, nnodes, 3, c);
    } else if (f->code == 200) {
        if (f->vel_flag != 0) {
            for (int c = 0; c < 3; c++)
                set(56 + c, b, nnodes, 3, c);
            // b moves past the block only when it is present, so the blocks must be handled in
            // their order in the state.
            b += 4 * nd * nnodes;
        }
        if (f->acc_flag != 0) {
            for (int c = 0; c < 3; c++)
                set(c, b, nnodes, 3, c);
            b += 4 * nd * nnodes;
        }
        if (f->nsolid > 0 && f->solid_values == 7)
            set(3, b, f->nsolid, 7, 0);
    } else {
        if (f->coord_flag != 0) {
            // These slots point at the coordinates in the geometry, not in the state. The copy in
            // the state is still stepped over.
            for (int c = 0; c < 3; c++)
                set(53 + c, STEL_HEADER_BYTES, nnodes, 3, c);
            b += 4 * nd * nnodes;
        }
        const int first[] = {56, 59, 62};
        const int flag[] = {f->vel_flag, f->acc_flag, f->temp_flag};
        for (int k = 0; k < 3; k++) {
            if (flag[k] == 0)
                continue;
            for (int c = 0; c < 3; c++)
                set(first[k] + c, b, nnodes, 3, c);
            b += 4 * nd * nnodes;
        }
        if (f->nsolid > 0 && f->solid_values == 7) {
            for (int c = 0; c < 7; c++)
                set(c, b, f->nsolid, 7, c);
            b += 4LL * 7 * f->nsolid;
        }
        // Beam values have no slots, but their 24 bytes per beam must be skipped to find the
        // shells.
        if (f->nbeam > 0 && f->beam_values == 6)
            b += 24LL * f->nbeam;
        // Components 0 to 14 go to slots 7 to 21 and 15 to 32 go to 23 to 40, so slot 22 is left
        // absent. Components 33 to 44 exist only with 45 or 46 values per shell and take slots 41
        // to 52.
        if (f->nshell > 0 && f->shell_values > 32) {
            for (int c = 0; c <= 14; c++)
                set(7 + c, b, f->nshell, f->shell_values, c);
            for (int c = 15; c <= 32; c++)
                set(8 + c, b, f->nshell, f->shell_values, c);
            if (f->shell_values == 45 || f->shell_values == 46)
                for (int c = 33; c <= 44; c++)
                    set(8 + c, b, f->nshell, f->shell_values, c);
        }
    }
    // A block must lie inside its state (the geometry coordinates inside
    // the geometry): else it is absent.
    for (int i = 0; i < STEL_NSLOTS; i++) {
        stel_slot &s = f->slots[i];
        if (s.offset < 0)
            continue;
        __int128 end = static_cast<__int128>(s.offset) + static_cast<__int128>(4) * s.count * s.stride;
        // Slots 53 to 55 are measured against the end of the coordinates, because their offset
        // counts from the start of the file and not of a state.
        int64_t limit = (i >= 53 && i <= 55 && f->code != 1 && f->code != 200)
                            ? STEL_HEADER_BYTES + 4 * nd * nnodes
                            : f->state_size;
        if (s.component >= s.stride || end > limit)
            s = stel_slot();
    }
}

stel_family *db_stel_open(const char *path)
{
    auto f = std::make_unique<stel_family>();
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    f->fd = fd;
    // The descriptor just opened counts as member 0, so the first stel_read need not open the base
    // again.
    f->open_member = 0;
    f->base = path;
    // Closes the descriptor on the early returns below. It is declared after f and so destroyed
    // before it, while the family still exists.
    struct Closer {
        stel_family *f;
        ~Closer() { if (f) close_descriptor(f); }
    } closer{f.get()};

    int32_t w[HEADER_READ_WORDS];
    // A file shorter than 220 bytes, 60 plus 40 words, fails here.
    if (!read_fully(fd, HEADER_READ_OFFSET, reinterpret_cast<char *>(w), sizeof w))
        return nullptr;
    int ndim = word(w, 15), code = word(w, 17);
    if ((ndim != 3 && ndim != 4) || (code != 1 && code != 2 && code != 6 && code != 200))
        return nullptr;
    // Both accepted header values, 3 and 4, are stored as 3, and all sizes are worked out with
    // three coordinates per node.
    f->ndim = 3;
    f->nnodes = word(w, 16);
    f->code = code;
    f->nglobal = word(w, 18);
    f->temp_flag = word(w, 19);
    f->coord_flag = word(w, 20);
    f->vel_flag = word(w, 21);
    f->acc_flag = word(w, 22);
    f->nsolid = word(w, 23);
    f->word24 = word(w, 24);
    f->solid_values = word(w, 27);
    f->nbeam = word(w, 28);
    f->word29 = word(w, 29);
    f->beam_values = word(w, 30);
    f->nshell = word(w, 31);
    f->word32 = word(w, 32);
    f->shell_values = word(w, 33);
    f->activity_code = word(w, 35);
    if (!header_sane(f.get()))
        return nullptr;

    if (!read_fully(fd, 0, f->title, STEL_TITLE_LEN))
        return nullptr;
    clean_title(f->title);

    // Comes before the connectivity is read, since stel_read depends on the member sizes.
    count_members(f.get());
    if (f->member_size.empty())
        return nullptr;
    // The geometry must be there whole.
    if (STEL_HEADER_BYTES + geometry_bytes(f.get()) > f->total_size)
        return nullptr;
    f->state_size = state_bytes(f.get());
    // A state too large to index arrives here as SIZE_LIMIT + 1.
    if (f->state_size <= 0 || f->state_size > SIZE_LIMIT)
        return nullptr;
    if (!read_connectivity(f.get()))
        return nullptr;
    index_states(f.get());
    f->current_state = -1;
    f->current_subdir = -1;
    stel_layout_state(f.get());
    // Disarms the guard: from here on the open descriptor belongs to the family and
    // stel_close_family closes it.
    closer.f = nullptr;
    return f.release();
}

void stel_close_family(stel_family *f)
{
    if (!f)
        return;
    close_descriptor(f);
    delete f;
}

int stel_load_geometry(stel_family *f)
{
    // Geometry does not depend on the state, so one successful load serves for the life of the
    // family. After a failed read the flag stays false and the next call tries again.
    if (f->geometry_loaded)
        return 0;
    std::vector<float> xyz(3 * static_cast<size_t>(f->nnodes), 0.0f);
    int rc = stel_read(f, 0, STEL_HEADER_BYTES, 12LL * f->nnodes, xyz.data());
    if (rc != 0)
        return -1;
    split_coords(f, xyz);
    // Nodes no element uses sit on the first used node, so that they do not
    // widen the extents.
    std::vector<char> used(static_cast<size_t>(f->nnodes), 0);
    // Node numbers were checked when the family was opened, so they can index directly.
    for (const std::vector<int> *v : {&f->solid_nodes, &f->beam_nodes, &f->shell_nodes})
        for (int n : *v)
            used[static_cast<size_t>(n)] = 1;
    // If no element uses any node, all nodes go to the origin.
    float fx = 0, fy = 0, fz = 0;
    for (size_t i = 0; i < used.size(); i++)
        if (used[i]) {
            fx = f->x[i];
            fy = f->y[i];
            fz = f->z[i];
            break;
        }
    for (size_t i = 0; i < used.size(); i++)
        if (!used[i]) {
            f->x[i] = fx;
            f->y[i] = fy;
            f->z[i] = fz;
        }
    const std::vector<float> *axes[3] = {&f->x, &f->y, &f->z};
    // Must follow the moving of unused nodes above. Without nodes the extents are 0.
    for (int a = 0; a < 3; a++) {
        f->min_extents[a] = f->max_extents[a] = 0.0f;
        if (!axes[a]->empty()) {
            auto mm = std::minmax_element(axes[a]->begin(), axes[a]->end());
            f->min_extents[a] = *mm.first;
            f->max_extents[a] = *mm.second;
        }
    }
    f->geometry_loaded = true;
    // -2 matches neither a state nor -1, so stel_load_current goes on to load activity and faces
    // even when no state is current.
    f->loaded_state = -2;
    return 0;
}

int stel_load_coords(stel_family *f)
{
    std::vector<float> xyz(3 * static_cast<size_t>(f->nnodes), 0.0f);
    int rc;
    // The state's own coordinates are used only if it has them and the whole block fits in it.
    // They follow the time and the globals, so with 6 globals they start at byte 28 of the state.
    // In all other cases the geometry's coordinates are read.
    if (f->coord_flag == 1 && f->current_state >= 0 &&
        4 + 4LL * f->nglobal + 12LL * f->nnodes <= f->state_size) {
        const stel_state &s = f->states[static_cast<size_t>(f->current_state)];
        rc = stel_read(f, s.member, s.offset + 4 + 4LL * f->nglobal, 12LL * f->nnodes, xyz.data());
    } else {
        rc = stel_read(f, 0, STEL_HEADER_BYTES, 12LL * f->nnodes, xyz.data());
    }
    split_coords(f, xyz);
    return rc == 0 ? 0 : -1;
}

int stel_load_activity(stel_family *f)
{
    size_t ns = static_cast<size_t>(f->nsolid), nb = static_cast<size_t>(f->nbeam),
           nsh = static_cast<size_t>(f->nshell);
    // Everything counts as active unless the state says otherwise, so the arrays have their full
    // length on each path.
    f->solid_active.assign(ns, 1);
    f->beam_active.assign(nb, 1);
    f->shell_active.assign(nsh, 1);
    int rc = 0;
    // One word per element, in the order solids, beams, shells. This differs from the zone order
    // of the driver, solids, shells, beams.
    int64_t words = static_cast<int64_t>(ns + nb + nsh);
    if (f->activity_in_use() && f->current_state >= 0 && words > 0) {
        int64_t at = activity_offset(f);
        // Words that would lie outside the state (a code-1 state has none)
        // leave every element active.
        if (at + 4 * words <= f->state_size) {
            std::vector<int32_t> act(static_cast<size_t>(words), 1);
            const stel_state &s = f->states[static_cast<size_t>(f->current_state)];
            rc = stel_read(f, s.member, s.offset + at, 4 * words, act.data());
            // The words are applied only after a complete read; otherwise all elements stay
            // active.
            if (rc == 0) {
                for (size_t i = 0; i < ns; i++)
                    f->solid_active[i] = act[i] != 0;
                for (size_t i = 0; i < nb; i++)
                    f->beam_active[i] = act[ns + i] != 0;
                for (size_t i = 0; i < nsh; i++)
                    f->shell_active[i] = act[ns + nb + i] != 0;
            }
        }
    }

    // The faces depend on which solids are active, since a deleted solid uncovers the sides of its
    // neighbours. They are therefore built anew with each activity.
    f->face_nodes.clear();
    f->face_zone.clear();
    std::vector<int> nodes, mats;
    for (size_t i = 0; i < ns; i++)
        if (f->solid_active[i]) {
            // Only active solids are passed on, so the zone numbers that come back count among
            // these.
            nodes.insert(nodes.end(), f->solid_nodes.begin() + static_cast<long>(8 * i),
                         f->solid_nodes.begin() + static_cast<long>(8 * i + 8));
            mats.push_back(f->solid_mat[i]);
        }
    if (!mats.empty()) {
        int shapesize = 8, shapecnt = static_cast<int>(mats.size());
        DBfacelist *fl = DBMakeExternalFacelist(nodes.data(), f->nnodes, 0, &shapesize,
                                                &shapecnt, 1, mats.data(), 2);
        if (fl) {
            // Only a list made purely of four-node faces is taken over. With any other result the
            // family has no solid faces.
            if (fl->nodelist && fl->zoneno && fl->lnodelist == 4 * fl->nfaces) {
                f->face_nodes.assign(fl->nodelist, fl->nodelist + fl->lnodelist);
                f->face_zone.assign(fl->zoneno, fl->zoneno + fl->nfaces);
            }
            DBFreeFacelist(fl);
        }
    }
    return rc == 0 ? 0 : -1;
}

int stel_load_current(stel_family *f)
{
    // Has to come first: on its first success it resets loaded_state, which the comparison below
    // then sees.
    if (stel_load_geometry(f) != 0)
        return -1;
    if (f->loaded_state == f->current_state)
        return 0;
    // A short read leaves zeros where the data were missing; the state
    // counts as loaded either way, as the reads stop where the data stop.
    // Outside any state the geometry's own coordinates stay.
    if (f->current_state >= 0)
        stel_load_coords(f);
    stel_load_activity(f);
    f->loaded_state = f->current_state;
    return 0;
}
