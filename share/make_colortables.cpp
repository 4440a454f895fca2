// kvx_make_colortables DIR: writes the colour tables of the installation
// into DIR, each 256 colours as red, green and blue bytes (768 bytes), the
// form the colour table window reads.
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Stop {
    double at;               // 0..1 along the table
    unsigned char r, g, b;
};

struct Table {
    const char *name;
    std::vector<Stop> stops;  // at least two, the first at 0 and the last at 1
};

const Table TABLES[] = {
    {"sea", {{0.0, 0, 0, 48}, {0.35, 0, 60, 160}, {0.7, 0, 170, 200}, {1.0, 220, 255, 255}}},
    {"earth", {{0.0, 20, 60, 20}, {0.3, 90, 130, 40}, {0.6, 150, 100, 50}, {0.85, 200, 170, 120}, {1.0, 255, 255, 255}}},
    {"gray", {{0.0, 0, 0, 0}, {1.0, 255, 255, 255}}},
};

unsigned char mix(unsigned char a, unsigned char b, double t) {
    return static_cast<unsigned char>(a + (b - a) * t + 0.5);
}

bool write_table(const std::string &dir, const Table &t) {
    unsigned char rgb[768];
    for (int i = 0; i < 256; ++i) {
        double at = i / 255.0;
        std::size_t k = 1;
        while (k + 1 < t.stops.size() && t.stops[k].at < at) ++k;
        const Stop &lo = t.stops[k - 1], &hi = t.stops[k];
        double f = hi.at > lo.at ? (at - lo.at) / (hi.at - lo.at) : 0.0;
        if (f < 0) f = 0;
        if (f > 1) f = 1;
        rgb[3 * i] = mix(lo.r, hi.r, f);
        rgb[3 * i + 1] = mix(lo.g, hi.g, f);
        rgb[3 * i + 2] = mix(lo.b, hi.b, f);
    }
    std::string path = dir + "/" + t.name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(rgb, 1, sizeof rgb, f) == sizeof rgb;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvx_make_colortables DIR\n");
        return 2;
    }
    for (const Table &t : TABLES) {
        if (!write_table(argv[1], t)) {
            std::fprintf(stderr, "kvx_make_colortables: cannot write %s/%s\n", argv[1], t.name);
            return 1;
        }
    }
    return 0;
}
