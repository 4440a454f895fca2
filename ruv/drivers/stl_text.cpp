/*
 * The text of the STL driver's file (stl_driver.h): each facet of the solid
 * with its normal and corners as ASCII STL, written into a block and the
 * block to the file when full.  A facet's normal is worked out from its
 * corners as the file holds them unless its element gave one; normals are
 * unit length.
 */
#include <fcntl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "ruv/drivers/stl_driver.h"
#include "ruv/drivers/stl_threads.h"

namespace stl_driver {

namespace {

typedef StlVec Vec;

/* The normal of a facet from its winding. */
Vec winding(const Vec &a, const Vec &b, const Vec &c)
{
    return cross(sub(b, a), sub(c, a));
}

/* The texts of coordinates written last, by their float's bits: a vertex
 * is written once for each facet at it, and most of those come near each
 * other in the file. */
struct CoordinateText {
    uint32_t bits;
    uint8_t length;  /* 0: none */
    char text[27];
};
const std::size_t COORDINATE_TEXTS = 8192;

/* The texts of the coordinates of vertices written last, by vertex: a
 * vertex is written once for each facet at it, most of those near each
 * other in the file. */
struct VertexText {
    int vertex;      /* -1: none */
    uint8_t length;
    char text[59];
};
const std::size_t VERTEX_TEXTS = 32768;

/* What makes the text of a run of facets: the block it is written into
 * and the texts of coordinates it wrote last. */
struct Text {
    std::unique_ptr<char[]> buf;  /* (left unset: written before read) */
    std::size_t room = 0, used = 0;
    std::vector<CoordinateText> coordinates;
    std::vector<VertexText> vertices;

    /* Room for n more chars, growing by half at least. */
    void make_room(std::size_t n)
    {
        if (room - used >= n)
            return;
        const std::size_t grown = std::max(used + n, room + room / 2);
        std::unique_ptr<char[]> more(new char[grown]);
        if (used)
            std::memcpy(more.get(), buf.get(), used);
        buf.swap(more);
        room = grown;
    }
    void release()
    {
        buf.reset();
        room = used = 0;
        std::vector<CoordinateText>().swap(coordinates);
        std::vector<VertexText>().swap(vertices);
    }
    /* Empty caches of texts. */
    void start()
    {
        coordinates.assign(COORDINATE_TEXTS, CoordinateText());
        vertices.assign(VERTEX_TEXTS, VertexText{-1, 0, {}});
        used = 0;
    }

    void put(const char *s, std::size_t n)
    {
        std::memcpy(buf.get() + used, s, n);
        used += n;
    }
    char *put_coordinate(char *p, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        CoordinateText &c = coordinates[(bits * 2654435761u) >> 19];
        if (c.length && c.bits == bits) {
            std::memcpy(p, c.text, sizeof c.text);
            return p + c.length;
        }
        char *end = stl_put_vertex(p, v);
        const std::size_t n = static_cast<std::size_t>(end - p);
        if (n <= sizeof c.text) {
            c.bits = bits;
            c.length = static_cast<uint8_t>(n);
            std::memcpy(c.text, p, n);
        }
        return end;
    }
    /* The line of vertex v, its coordinates after lead. */
    void put_vertex(const char *lead, std::size_t n, int v)
    {
        VertexText &c = vertices[static_cast<std::size_t>(v) & (VERTEX_TEXTS - 1)];
        char *p = buf.get() + used;
        std::memcpy(p, lead, n);
        p += n;
        if (c.vertex == v) {
            std::memcpy(p, c.text, sizeof c.text);
            used = static_cast<std::size_t>(p + c.length - buf.get());
            return;
        }
        used = static_cast<std::size_t>(p - buf.get());
        put_numbers(frame.point[v]);
        const std::size_t length = static_cast<std::size_t>(buf.get() + used - p);
        if (length <= sizeof c.text) {
            c.vertex = v;
            c.length = static_cast<uint8_t>(length);
            std::memcpy(c.text, p, length);
        }
    }
    /* The coordinates of a point and the end of its line, at the end of
     * the text. */
    void put_numbers(const StlPoint &v)
    {
        char *p = buf.get() + used;
        p = put_coordinate(p, v.x);
        *p++ = ' ';
        p = put_coordinate(p, v.y);
        *p++ = ' ';
        p = put_coordinate(p, v.z);
        *p++ = '\n';
        used = static_cast<std::size_t>(p - buf.get());
    }
    /* The normal of facet f of the frame, negated when flip is 1: the one
     * its element gave, or else the normal of its winding, as a facet of
     * the same corners posted without a transform would have had it. */
    void put_normal(const char *lead, std::size_t n, std::size_t f, uint32_t flip)
    {
        uint32_t packed[3];
        if (frame.given.empty() || !frame.given_normal(f, packed)) {
            const StlFacet &t = frame.at(f);
            const Vec a = frame.point[t.v[0]], b = frame.point[t.v[1]], c = frame.point[t.v[2]];
            const Vec w = winding(a, b, c);
            /* Through the identity's cofactor, so that the signs of zero
             * components come out as they do there. */
            pack_normal({w.x * 1 + w.y * 0.0 + w.z * 0.0, w.x * 0.0 + w.y * 1 + w.z * 0.0,
                         w.x * 0.0 + w.y * 0.0 + w.z * 1},
                        packed);
        }
        char *p = buf.get() + used;
        std::memcpy(p, lead, n);
        p += n;
        p = stl_put_unit(p, packed[0] ^ flip);
        *p++ = ' ';
        p = stl_put_unit(p, packed[1] ^ flip);
        *p++ = ' ';
        p = stl_put_unit(p, packed[2] ^ flip);
        *p++ = '\n';
        used = static_cast<std::size_t>(p - buf.get());
    }
    /* The text of facets [first, end) of the solid, written to fp (unless
     * null) whenever it fills a block. */
    void put_facets(const StlSolid &solid, std::size_t first, std::size_t end, FILE *fp);
};

/* A facet's text at its longest. */
const std::size_t FACET_MOST = 12 * (STL_NUMBER_MAX + 1) + 128;
const std::size_t TEXT_BLOCK = 1 << 16;

/* Bytes written since the system was last asked to start writing them to
 * the disk: the file is synced when it is committed, and a large one's
 * bytes are on their way by then. */
std::size_t unsent = 0;
const std::size_t SEND_BYTES = std::size_t(16) << 20;

void flush_text(Text &text, FILE *fp)
{
    if (text.used)
        std::fwrite(text.buf.get(), 1, text.used, fp);
    unsent += text.used;
    text.used = 0;
    if (unsent >= SEND_BYTES) {
        /* (Only a hint: a failure is the sync's to report.) */
        if (std::fflush(fp) == 0)
            sync_file_range(fileno(fp), 0, 0, SYNC_FILE_RANGE_WRITE);
        unsent = 0;
    }
}

void Text::put_facets(const StlSolid &solid, std::size_t first, std::size_t end, FILE *fp)
{
    static const char NORMAL[] = "  facet normal ", LOOP[] = "    outer loop\n",
                      VERTEX[] = "      vertex ", END[] = "    endloop\n  endfacet\n";
    for (std::size_t i = first; i < end; i++) {
        make_room(FACET_MOST);
        const std::size_t f = solid.facet ? static_cast<std::size_t>(solid.facet[i]) : i;
        const StlFacet &t = frame.at(f);
        /* Turned over: the normal negated, the last two corners swapped. */
        const uint32_t flip = solid.flip[i] ? 1 : 0;
        put_normal(NORMAL, sizeof NORMAL - 1, f, flip);
        put(LOOP, sizeof LOOP - 1);
        put_vertex(VERTEX, sizeof VERTEX - 1, t.v[0]);
        put_vertex(VERTEX, sizeof VERTEX - 1, t.v[1 + flip]);
        put_vertex(VERTEX, sizeof VERTEX - 1, t.v[2 - flip]);
        put(END, sizeof END - 1);
        if (fp && used >= TEXT_BLOCK)
            flush_text(*this, fp);
    }
}

/* The caller's text, kept between files. */
Text text;

/* Facets of a run whose text a helper makes. */
const std::size_t RUN_FACETS = 2048;

}  // namespace

/* The unit normal n, or 0 where it has no length, packed as the file
 * shows it. */
void pack_normal(StlVec n, uint32_t packed[3])
{
    const double len = std::sqrt(dot(n, n));
    if (len > 0 && std::isfinite(len))
        n = {n.x / len, n.y / len, n.z / len};
    else
        n = {0, 0, 0};  /* readers work the normal out from the winding */
    packed[0] = stl_pack_unit(n.x);
    packed[1] = stl_pack_unit(n.y);
    packed[2] = stl_pack_unit(n.z);
}

/* Runs of facets are made into text by the helpers and the caller, each
 * run in a block of its own, and written in order: a run's block goes to
 * the file once the run before it is written. */
void write_solid(FILE *fp, const StlSolid &solid)
{
    text.start();
    const std::size_t runs = (solid.size + RUN_FACETS - 1) / RUN_FACETS;
    if (runs < 2 || stl_helpers() == 0) {
        text.make_room(TEXT_BLOCK + FACET_MOST);
        text.put_facets(solid, 0, solid.size, fp);
        flush_text(text, fp);
        return;
    }
    std::vector<Text> helper(std::min<std::size_t>(static_cast<std::size_t>(stl_helpers()), runs - 1));
    std::mutex hold;
    std::condition_variable turn;
    std::size_t written = 0;  /* runs written */
    bool broken = false;      /* a run could not be made (no memory): the rest wait no more */
    stl_run_parts(static_cast<int>(runs), [&](int k, int worker) {
        Text &t = worker == 0 ? text : helper[static_cast<std::size_t>(worker - 1)];
        const std::size_t first = static_cast<std::size_t>(k) * RUN_FACETS;
        try {
            if (t.vertices.empty())
                t.start();
            t.used = 0;
            t.put_facets(solid, first, std::min(solid.size, first + RUN_FACETS), nullptr);
        } catch (...) {
            std::lock_guard<std::mutex> lock(hold);
            broken = true;
            turn.notify_all();
            throw;
        }
        std::unique_lock<std::mutex> lock(hold);
        turn.wait(lock, [&] { return broken || written == static_cast<std::size_t>(k); });
        if (broken)
            return;
        flush_text(t, fp);
        written++;
        turn.notify_all();
    });
}

std::size_t text_bytes()
{
    return text.room + text.coordinates.capacity() * sizeof(CoordinateText) +
           text.vertices.capacity() * sizeof(VertexText);
}

void release_text()
{
    text.release();
}

}  // namespace stl_driver
