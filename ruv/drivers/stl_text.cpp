/*
 * The text of the STL driver's file (stl_driver.h): each facet of the solid
 * with its normal and corners as ASCII STL, written into a block and the
 * block to the file when full.  A facet's normal is worked out from its
 * corners as the file holds them unless its element gave one; normals are
 * unit length.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ruv/drivers/stl_driver.h"

namespace stl_driver {

namespace {

typedef StlVec Vec;

/* The normal of a facet from its winding. */
Vec winding(const Vec &a, const Vec &b, const Vec &c)
{
    return cross(sub(b, a), sub(c, a));
}

/* The text of the file: facets are written into a block and the block
 * to the file when full. */
struct Text {
    std::vector<char> buf;
    std::size_t used = 0;
};
Text text;
const std::size_t TEXT_BLOCK = 1 << 16;

void put(const char *s, std::size_t n)
{
    std::memcpy(text.buf.data() + text.used, s, n);
    text.used += n;
}

/* The texts of coordinates written last, by their float's bits: a vertex
 * is written once for each facet at it, and most of those come near each
 * other in the file. */
struct CoordinateText {
    uint32_t bits;
    uint8_t length;  /* 0: none */
    char text[27];
};
CoordinateText coordinate_texts[8192];

char *put_coordinate(char *p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    CoordinateText &c = coordinate_texts[(bits * 2654435761u) >> 19];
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

void put_numbers(const char *lead, std::size_t n, const StlPoint &v)
{
    char *p = text.buf.data() + text.used;
    std::memcpy(p, lead, n);
    p += n;
    p = put_coordinate(p, v.x);
    *p++ = ' ';
    p = put_coordinate(p, v.y);
    *p++ = ' ';
    p = put_coordinate(p, v.z);
    *p++ = '\n';
    text.used = static_cast<std::size_t>(p - text.buf.data());
}

void flush_text(FILE *fp)
{
    if (text.used)
        std::fwrite(text.buf.data(), 1, text.used, fp);
    text.used = 0;
}

/* The normal of facet f of the frame, negated when flip is 1: the one
 * its element gave, or else the normal of its winding, as a facet of the
 * same corners posted without a transform would have had it. */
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
    char *p = text.buf.data() + text.used;
    std::memcpy(p, lead, n);
    p += n;
    p = stl_put_unit(p, packed[0] ^ flip);
    *p++ = ' ';
    p = stl_put_unit(p, packed[1] ^ flip);
    *p++ = ' ';
    p = stl_put_unit(p, packed[2] ^ flip);
    *p++ = '\n';
    text.used = static_cast<std::size_t>(p - text.buf.data());
}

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

void write_solid(FILE *fp, const StlSolid &solid)
{
    /* A facet's text at its longest. */
    const std::size_t most = 12 * (STL_NUMBER_MAX + 1) + 128;
    text.buf.resize(TEXT_BLOCK + most);
    static const char NORMAL[] = "  facet normal ", LOOP[] = "    outer loop\n",
                      VERTEX[] = "      vertex ", END[] = "    endloop\n  endfacet\n";
    for (std::size_t i = 0; i < solid.size; i++) {
        const std::size_t f = solid.facet ? static_cast<std::size_t>(solid.facet[i]) : i;
        const StlFacet &t = frame.at(f);
        /* Turned over: the normal negated, the last two corners swapped. */
        const uint32_t flip = solid.flip[i] ? 1 : 0;
        put_normal(NORMAL, sizeof NORMAL - 1, f, flip);
        put(LOOP, sizeof LOOP - 1);
        put_numbers(VERTEX, sizeof VERTEX - 1, frame.point[t.v[0]]);
        put_numbers(VERTEX, sizeof VERTEX - 1, frame.point[t.v[1 + flip]]);
        put_numbers(VERTEX, sizeof VERTEX - 1, frame.point[t.v[2 - flip]]);
        put(END, sizeof END - 1);
        if (text.used >= TEXT_BLOCK)
            flush_text(fp);
    }
    flush_text(fp);
}

std::size_t text_bytes()
{
    return text.buf.capacity();
}

void release_text()
{
    std::vector<char>().swap(text.buf);
}

}  // namespace stl_driver
