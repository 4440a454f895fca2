// Sessions that plot one field many times, end to end as whole processes,
// beside python + VTK doing the same work in one process (the sides taken
// in turn, bench/peer.h); Mesa and VTK draw on one thread (main.cpp).
// Each reports the time ratio and each side's peak resident size; the goal
// of every session is at most half the peer's time, and the data kept
// between plots (engine/data/mwd_cache.h) is what bounds ours.  Our side
// is run as users run it, from a script file named on the command line
// ("ours/peer") and from piped input ("piped ours/peer"), each beside the
// same run of the peer; the bytes each side read (rchar) are reported as
// multiples of what it must read, for both ways and together.  A VTK peer
// draws each picture once and says so (a peer that draws one twice fails
// the case).
//
// Data used again (BM_AlternatedFieldsVsVtk, BM_DefinitionsMinmaxVsNumpy):
// described at their cases.
//
// The mixed session (BM_MixedSessionVsVtk, at 64^3, 128^3, 256^3 and 512^3
// nodes): korvexx -nowin opens a rectilinear block with a float distance
// field and runs ten rounds of an iso-surface, an axis slice in
// pseudocolour, a plane slice in pseudocolour and ten contours of the axis
// slice, each saved as a 1024 x 1024 TIFF (40 pictures); the peer reads the
// field from a raw file once and does the same (bench/peers/
// mixed_session_vtk.py).  Beside the time ratio the case reports the bytes
// each process read (rchar: from the page cache or not) as a multiple of
// the field's size, and the peak resident size of each.  The ratio of the
// larger sizes against that of 128^3 tells whether the engine keeps up as
// the data grows.  Goals: at most 0.8 of the peer's peak at every size,
// and the field read once.
//
// Many variables (BM_VariablesSessionVsVtk): twenty node variables of a
// 256^3 block (distances from twenty centres), each drawn as an
// iso-surface and saved as TIFF, then deleted; the peer reads each field
// from its place in a raw file (bench/peers/variables_session_vtk.py).
// Many definitions (BM_DefinitionsSessionVsVtk): forty defined variables
// of the one field of a 256^3 block (d + k), each drawn the same way; the
// peer reads the field once and computes each sum with numpy.  Goals for
// both: at most the peer's peak and half its time.
//
// Slices under new names (BM_SliceRoundsSize): thirty rounds of an axis
// slice and a plane slice of a 256^3 field, each round's defined under new
// names and drawn in pseudocolour and saved; the peak resident size after
// five rounds and after thirty, whose difference is to stay within 32 MB
// (what no plot uses goes within the budget).  The peer makes the same
// cuts (bench/peers/slice_rounds_vtk.py).
//
// A repeated plot (BM_RepeatedPlotOfKeptField): the pseudocolour plot of a
// 256^3 field and its picture, first in a fresh engine and then deleted
// and made again three times from the data kept.  The first plot (the file
// opened and its field read, the plot made) over a repeated one's
// ("first/repeat") is to stay at least 10: that is what the kept data
// save.  "picture first/repeat" takes in what both do alike as well: from
// the engine's start to the first picture (the renderer's start included)
// over a repeated plot and its picture, which drawing and writing the
// 1024^2 picture take most of.  The peer draws the field's outer surface
// again from the field in memory (bench/peers/repeat_plot_vtk.py), its
// first timed from its read; the pairs compare plots with their pictures.
//
// The hexahedra session (BM_HexSessionVsVtk): a sheared block of 100^3
// hexahedra with a nodal field, drawn in pseudocolour, as three
// iso-surfaces and as three plane slices in pseudocolour, each saved as a
// TIFF; the peer builds the same unstructured grid from raw files of the
// nodes, the zone list as stored and the field
// (bench/peers/hex_session_vtk.py).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/hex_block.h"
#include "bench/iso_field.h"
#include "bench/peer.h"
#include "bench/interleave.h"
#include "bench/process.h"
#include "brek/brek.h"
#include "tests/support/proc_status.h"

namespace {

constexpr int SIZE = 1024;

std::string temp_dir(const char *what)
{
    std::string templ = std::string("/tmp/kvx-bench-") + what + ".XXXXXX";
    return mkdtemp(templ.data()) ? templ : "/tmp";
}

void write_raw(const std::string &path, const float *v, size_t n)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(v), std::streamsize(sizeof(float) * n));
}

std::string num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// One side's run of a session: its seconds, the bytes it read and its
// peak resident size; for a peer, the pictures it drew and the renders
// that drew them.
struct SessionRun {
    double seconds = -1;
    long read = -1, peak = -1;
    long pictures = -1, renders = -1;
    std::string error;
};

// How the engine is given its session, as users give theirs: a script file
// named on the command line, or statements piped into its input.
enum class Drive { Script, Piped };

// korvexx -nowin running script in dir, timed from its start to its end;
// what it read and its peak are taken just before it is asked to quit.  A
// script file ends in a pause, at which the engine waits while they are.
SessionRun engine_session(const std::string &dir, const std::string &script, Drive drive)
{
    SessionRun r;
    const std::string done = "echo \"session done\"\n";
    // A file named on the command line is a script when it begins with "#".
    if (drive == Drive::Script)
        std::ofstream(dir + "/session.kvx") << "# session\n" << script << done << "pause\n";
    const double t0 = kvx_now();
    KvxEngineProcess engine =
        kvx_start_engine(dir, drive == Drive::Script ? std::vector<std::string>{"-nowin", "session.kvx"}
                                                     : std::vector<std::string>{"-nowin"});
    if (engine.pid < 0) {
        r.error = "no engine";
        return r;
    }
    std::string seen;
    if (kvx_engine_exchange(engine, drive == Drive::Script ? std::string() : script + done, "session done", seen)) {
        r.read = kvx_read_chars(engine.pid);
        r.peak = kvx_peak_resident_bytes(engine.pid);
    } else {
        r.error = "the engine ended before the end of its session";
    }
    if (drive == Drive::Script && write(engine.to, "\n", 1) != 1)
        r.error = "the engine ended at its pause";
    kvx_end_engine(engine);
    r.seconds = kvx_now() - t0;
    return r;
}

// The peer script run in dir with its arguments, timed from outside; its
// report (key value lines) gives what it read and its peak, and what it
// drew.  A peer that draws a picture more than once is no user's script.
SessionRun peer_session(const std::string &dir, const std::vector<std::string> &argv, const std::string &report)
{
    SessionRun r;
    std::filesystem::remove(dir + "/" + report);
    const double t0 = kvx_now();
    const bool ran = kvx_run_program(dir, argv);
    r.seconds = kvx_now() - t0;
    std::ifstream in(dir + "/" + report);
    std::string key;
    long value;
    while (in >> key >> value) {
        if (key == "read_bytes") r.read = value;
        else if (key == "peak_bytes") r.peak = value;
        else if (key == "pictures") r.pictures = value;
        else if (key == "renders") r.renders = value;
    }
    if (!ran || r.peak < 0) r.error = "the peer did not finish its session";
    else if (r.renders > r.pictures) r.error = "the VTK peer drew a picture more than once";
    return r;
}

// Runs pairs of the two sessions, ours driven both ways beside each run of
// the peer, and reports the time ratios (ours from a script file, and from
// piped input), the bytes read per `bytes` (a field, or the file) and the
// peaks.
void report_sessions(benchmark::State &state, const std::string &dir, const std::string &script,
                     const std::vector<std::string> &peer, const std::string &report, double bytes,
                     const char *per = "field", const char *peer_name = "python + VTK in one process")
{
    KvxPairs from_script, piped;
    std::vector<double> ours_read, peer_read, ours_peak, peer_peak, script_read, piped_read;
    const bool ok = kvx_run_pairs(state, {&from_script, &piped}, [&] {
        const SessionRun s = engine_session(dir, script, Drive::Script), p = peer_session(dir, peer, report),
                         i = engine_session(dir, script, Drive::Piped);
        const std::string &error = !s.error.empty() ? s.error : !p.error.empty() ? p.error : i.error;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return false;
        }
        from_script.add(s.seconds, p.seconds);
        piped.add(i.seconds, p.seconds);
        for (const SessionRun *o : {&s, &i}) {
            ours_read.push_back(double(o->read));
            ours_peak.push_back(double(o->peak));
        }
        script_read.push_back(double(s.read));
        piped_read.push_back(double(i.read));
        peer_read.push_back(double(p.read));
        peer_peak.push_back(double(p.peak));
        return true;
    });
    if (!ok) return;
    kvx_report_pairs(state, from_script, PageCache::Warm, peer_name);
    const double piped_ratio = piped.ratio_quantile(0.5);
    state.counters["piped ours/peer"] = piped_ratio;
    if (bytes > 0) {
        const std::string read = std::string("read/") + per;
        state.counters[read] = kvx_median_of(ours_read) / bytes;
        state.counters[read + " script"] = kvx_median_of(script_read) / bytes;
        state.counters[read + " piped"] = kvx_median_of(piped_read) / bytes;
        if (kvx_median_of(peer_read) >= 0) state.counters["peer_" + read] = kvx_median_of(peer_read) / bytes;
    }
    state.counters["process_MB"] = kvx_median_of(ours_peak) / (1 << 20);
    state.counters["peer_process_MB"] = kvx_median_of(peer_peak) / (1 << 20);
    state.counters["process ours/peer"] = kvx_median_of(ours_peak) / kvx_median_of(peer_peak);
}

// ---------------------------------------------------------------------------
// The mixed session.

constexpr int ROUNDS = 10;

struct MixedRound {
    double level, percent, z, nx, ny, nz;
};

// Round i: a sphere from a fifth to two fifths of the block, the axis slice
// from 10% to 90% of its height, the plane turned about y from 0 to 81
// degrees.
MixedRound mixed_round(int n, int i)
{
    const double t = double(i) / (ROUNDS - 1), angle = t * 0.45 * M_PI;
    MixedRound r;
    r.level = n * (0.2 + 0.2 * t);
    r.percent = 10 + 80 * t;
    r.z = (n - 1) * r.percent / 100;
    r.nx = std::sin(angle);
    r.ny = 0;
    r.nz = std::cos(angle);
    return r;
}

struct MixedSession {
    int n;
    std::string dir, script;
    explicit MixedSession(int size) : n(size), dir(temp_dir("mixed"))
    {
        const double c = (n - 1) / 2.0;
        {
            std::vector<float> v = iso_distance_field(n, c);
            iso_write_block(dir + "/field.brek", v, n, "d");
            write_raw(dir + "/field.raw", v.data(), v.size());
        }
        script = "open field.brek\nsavewin filename=o type=tif\n";
        for (int i = 0; i < ROUNDS; ++i) {
            const MixedRound r = mixed_round(n, i);
            script += "iso var=d level=" + num(r.level) + "\nplot iso\nsavewin\ndelete iso\n";
            script += "defvar cut oslice(d, pz=" + num(r.percent) + ")\npc var=cut\nplot pc\nsavewin\ndelete pc\n";
            script += "defvar plane aslice(d, " + num(c) + "," + num(c) + "," + num(c) + ", " + num(r.nx) + "," +
                      num(r.ny) + "," + num(r.nz) + ", 0,1,0)\npc var=plane\nplot pc\nsavewin\ndelete pc\n";
            script += "iso var=cut nlevels=10\nplot iso\nsavewin\ndelete iso\n";
        }
    }
    ~MixedSession() { std::filesystem::remove_all(dir); }
    std::vector<std::string> peer() const
    {
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         std::string(KVX_SOURCE_DIR) + "/bench/peers/mixed_session_vtk.py",
                                         "field.raw", std::to_string(n), std::to_string(SIZE), "peer", "peer.report"};
        for (int i = 0; i < ROUNDS; ++i) {
            const MixedRound r = mixed_round(n, i);
            argv.push_back(num(r.level) + "," + num(r.z) + "," + num(r.nx) + "," + num(r.ny) + "," + num(r.nz));
        }
        return argv;
    }
};

void BM_MixedSessionVsVtk(benchmark::State &state)
{
    MixedSession s(static_cast<int>(state.range(0)));
    report_sessions(state, s.dir, s.script, s.peer(), "peer.report", 4.0 * s.n * s.n * s.n);
}
BENCHMARK(BM_MixedSessionVsVtk)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kSecond)->Iterations(1);

// ---------------------------------------------------------------------------
// Many variables, and many definitions, of one block.

constexpr int BLOCK = 256, VARIABLES = 20, DEFINITIONS = 40;

// The level of the k-th of count pictures: a sphere from a fifth to two
// fifths of the block.
double sphere_level(int k, int count) { return BLOCK * (0.2 + 0.2 * k / (count - 1)); }

// The block's mesh and its node variables, to the Brek file at path.
void write_variables(const std::string &path, const std::vector<std::string> &names,
                     const std::vector<const float *> &values)
{
    std::vector<float> axis(BLOCK);
    for (int i = 0; i < BLOCK; ++i) axis[i] = float(i);
    int dims[3] = {BLOCK, BLOCK, BLOCK};
    const void *coords[3] = {axis.data(), axis.data(), axis.data()};
    DBForceSingle(1);
    DBfile *f = DBCreate(path.c_str(), DB_CLOBBER, 0, "benchmark", DB_HXF);
    DBPutQuadmesh(f, "mesh", nullptr, coords, dims, 3, DB_FLOAT, DB_COLLINEAR, nullptr);
    for (size_t v = 0; v < names.size(); v++)
        DBPutQuadvar1(f, names[v].c_str(), "mesh", values[v], dims, 3, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr);
    DBClose(f);
}

struct VariablesSession {
    std::string dir, script;
    std::vector<std::string> peer;
    double field_bytes = 4.0 * BLOCK * BLOCK * BLOCK;
    // defined: forty definitions of one field; else twenty fields.
    explicit VariablesSession(bool defined) : dir(temp_dir(defined ? "definitions" : "variables"))
    {
        const double c = (BLOCK - 1) / 2.0;
        script = "open block.brek\nsavewin filename=o type=tif\n";
        peer = {"/usr/bin/python3", std::string(KVX_SOURCE_DIR) + "/bench/peers/variables_session_vtk.py",
                defined ? "sum" : "read", "fields.raw", std::to_string(BLOCK), std::to_string(SIZE), "peer",
                "peer.report"};
        if (defined) {
            std::vector<float> d = iso_distance_field(BLOCK, c);
            write_variables(dir + "/block.brek", {"d"}, {d.data()});
            write_raw(dir + "/fields.raw", d.data(), d.size());
            for (int k = 0; k < DEFINITIONS; ++k) {
                const std::string name = "f" + std::to_string(k), level = num(sphere_level(k, DEFINITIONS) + k);
                script += "defvar " + name + " d+" + std::to_string(k) + "\niso var=" + name + " level=" + level +
                          "\nplot iso\nsavewin\ndelete iso\n";
                peer.push_back(level);
            }
            return;
        }
        std::vector<std::vector<float>> fields;
        std::vector<std::string> names;
        std::vector<const float *> values;
        std::ofstream raw(dir + "/fields.raw", std::ios::binary);
        for (int k = 0; k < VARIABLES; ++k) {
            // Centres along the block's diagonal, a tenth of it apart at most.
            const double shift = (k - VARIABLES / 2) * BLOCK / (10.0 * VARIABLES);
            fields.push_back(iso_distance_field(BLOCK, c + shift));
            raw.write(reinterpret_cast<const char *>(fields.back().data()),
                      std::streamsize(sizeof(float) * fields.back().size()));
            names.push_back("v" + std::to_string(k));
            values.push_back(fields.back().data());
            const std::string level = num(sphere_level(k, VARIABLES));
            script += "iso var=" + names.back() + " level=" + level + "\nplot iso\nsavewin\ndelete iso\n";
            peer.push_back(level);
        }
        write_variables(dir + "/block.brek", names, values);
    }
    ~VariablesSession() { std::filesystem::remove_all(dir); }
};

void BM_VariablesSessionVsVtk(benchmark::State &state)
{
    VariablesSession s(false);
    report_sessions(state, s.dir, s.script, s.peer, "peer.report", s.field_bytes * VARIABLES);
}
BENCHMARK(BM_VariablesSessionVsVtk)->Unit(benchmark::kSecond)->Iterations(1);

void BM_DefinitionsSessionVsVtk(benchmark::State &state)
{
    VariablesSession s(true);
    report_sessions(state, s.dir, s.script, s.peer, "peer.report", s.field_bytes);
}
BENCHMARK(BM_DefinitionsSessionVsVtk)->Unit(benchmark::kSecond)->Iterations(1);

// ---------------------------------------------------------------------------
// Data used again.

constexpr int ALTERNATIONS = 10, MINMAX_DEFINITIONS = 8;

// Two fields of a 256^3 block (distances from two centres, 64 MB each)
// drawn in turn in one window, ALTERNATIONS plots in all: the pseudocolour
// of the block's surface, saved each time.  Goal: the two fields read at
// most 2.5 times ("read/fields"); what is used a second time stays.  The
// peer reads each field once and draws the same pictures
// (bench/peers/alternate_fields_vtk.py).
void BM_AlternatedFieldsVsVtk(benchmark::State &state)
{
    const std::string dir = temp_dir("alternate");
    const double c = (BLOCK - 1) / 2.0;
    {
        std::vector<float> one = iso_distance_field(BLOCK, c - BLOCK / 8.0),
                           two = iso_distance_field(BLOCK, c + BLOCK / 8.0);
        write_variables(dir + "/block.brek", {"d1", "d2"}, {one.data(), two.data()});
        std::ofstream raw(dir + "/fields.raw", std::ios::binary);
        for (const std::vector<float> *f : {&one, &two})
            raw.write(reinterpret_cast<const char *>(f->data()), std::streamsize(sizeof(float) * f->size()));
    }
    std::string script = "open block.brek\nsavewin filename=o type=tif\n";
    for (int p = 0; p < ALTERNATIONS; ++p)
        script += std::string("pc var=") + (p % 2 ? "d2" : "d1") + "\nplot pc\nsavewin\ndelete pc\n";
    const std::vector<std::string> peer = {"/usr/bin/python3",
                                           std::string(KVX_SOURCE_DIR) + "/bench/peers/alternate_fields_vtk.py",
                                           "fields.raw", std::to_string(BLOCK), std::to_string(SIZE), "peer",
                                           "peer.report", std::to_string(ALTERNATIONS)};
    report_sessions(state, dir, script, peer, "peer.report", 2 * 4.0 * BLOCK * BLOCK * BLOCK, "fields");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AlternatedFieldsVsVtk)->Unit(benchmark::kSecond)->Iterations(1);

// MINMAX_DEFINITIONS definitions of the one field of a 256^3 block (the
// field times k), each followed by its minmax.  Goal: the field read at
// most 1.5 times ("read/field"): the value computed never pushes out the
// field it came from.  The peer is numpy, reading the field once
// (bench/peers/minmax_numpy.py).
void BM_DefinitionsMinmaxVsNumpy(benchmark::State &state)
{
    const std::string dir = temp_dir("minmax");
    {
        std::vector<float> d = iso_distance_field(BLOCK, (BLOCK - 1) / 2.0);
        write_variables(dir + "/block.brek", {"d"}, {d.data()});
        write_raw(dir + "/field.raw", d.data(), d.size());
    }
    std::string script = "open block.brek\n";
    for (int k = 1; k <= MINMAX_DEFINITIONS; ++k)
        script += "defvar d" + std::to_string(k) + " d*" + std::to_string(k) + "\nminmax d" + std::to_string(k) + "\n";
    const std::vector<std::string> peer = {"/usr/bin/python3", std::string(KVX_SOURCE_DIR) + "/bench/peers/minmax_numpy.py",
                                           "field.raw", std::to_string(BLOCK), "peer.report",
                                           std::to_string(MINMAX_DEFINITIONS)};
    report_sessions(state, dir, script, peer, "peer.report", 4.0 * BLOCK * BLOCK * BLOCK, "field",
                    "python + numpy in one process");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DefinitionsMinmaxVsNumpy)->Unit(benchmark::kSecond)->Iterations(1);

// ---------------------------------------------------------------------------
// Slices under new names.

constexpr int SLICE_ROUNDS = 30, EARLY_ROUNDS = 5;

struct SliceRounds {
    std::string dir;
    std::vector<std::string> rounds;  // each round's statements
    std::vector<std::string> peer;
    SliceRounds() : dir(temp_dir("slices"))
    {
        const double c = (BLOCK - 1) / 2.0;
        std::vector<float> d = iso_distance_field(BLOCK, c);
        write_variables(dir + "/block.brek", {"d"}, {d.data()});
        write_raw(dir + "/field.raw", d.data(), d.size());
        peer = {"/usr/bin/python3", std::string(KVX_SOURCE_DIR) + "/bench/peers/slice_rounds_vtk.py", "field.raw",
                std::to_string(BLOCK), std::to_string(SIZE), "peer", "peer.report"};
        for (int i = 0; i < SLICE_ROUNDS; ++i) {
            const double t = double(i) / (SLICE_ROUNDS - 1), angle = t * 0.45 * M_PI;
            const double percent = 10 + 80 * t, z = (BLOCK - 1) * percent / 100;
            const double nx = std::sin(angle), nz = std::cos(angle);
            const std::string cut = "cut" + std::to_string(i), plane = "plane" + std::to_string(i);
            rounds.push_back("defvar " + cut + " oslice(d, pz=" + num(percent) + ")\npc var=" + cut +
                             "\nplot pc\nsavewin\ndelete pc\n" + "defvar " + plane + " aslice(d, " + num(c) + "," +
                             num(c) + "," + num(c) + ", " + num(nx) + ",0," + num(nz) + ", 0,1,0)\npc var=" + plane +
                             "\nplot pc\nsavewin\ndelete pc\n");
            peer.push_back(num(z) + "," + num(nx) + ",0," + num(nz));
        }
    }
    ~SliceRounds() { std::filesystem::remove_all(dir); }
};

// Our side of the rounds, driven one way: its seconds and its peaks (kB)
// after EARLY_ROUNDS rounds and after all; an empty error when it ran.
struct RoundsRun {
    double seconds = -1;
    long early = -1, late = -1;
    std::string error;
};

RoundsRun engine_rounds(const SliceRounds &s, Drive drive)
{
    RoundsRun r;
    const std::string start = "open block.brek\nsavewin filename=o type=tif\n";
    auto marker = [](int i) { return "round " + std::to_string(i) + " done"; };
    auto echo = [&](int i) { return "echo \"" + marker(i) + "\"\n"; };
    if (drive == Drive::Script) {
        // Pauses after the early rounds and after the last, for the peaks
        // to be read with the engine waiting.
        std::ofstream script(s.dir + "/rounds.kvx");
        script << "# rounds\n" << start;
        for (int i = 0; i < SLICE_ROUNDS; ++i)
            script << s.rounds[i] << (i + 1 == EARLY_ROUNDS || i + 1 == SLICE_ROUNDS ? echo(i) + "pause\n" : "");
    }
    const double t0 = kvx_now();
    KvxEngineProcess engine =
        kvx_start_engine(s.dir, drive == Drive::Script ? std::vector<std::string>{"-nowin", "rounds.kvx"}
                                                       : std::vector<std::string>{"-nowin"});
    std::string seen;
    bool ran = engine.pid > 0;
    if (drive == Drive::Script) {
        ran = ran && kvx_engine_exchange(engine, "", marker(EARLY_ROUNDS - 1), seen);
        r.early = ran ? kvx_status_kb(engine.pid, "VmHWM") : -1;
        ran = ran && kvx_engine_exchange(engine, "\n", marker(SLICE_ROUNDS - 1), seen);
        r.late = ran ? kvx_status_kb(engine.pid, "VmHWM") : -1;
        ran = ran && write(engine.to, "\n", 1) == 1;
    } else {
        ran = ran && kvx_engine_exchange(engine, start + "echo \"open\"\n", "open", seen);
        for (int i = 0; ran && i < SLICE_ROUNDS; ++i) {
            ran = kvx_engine_exchange(engine, s.rounds[i] + echo(i), marker(i), seen);
            if (i + 1 == EARLY_ROUNDS) r.early = kvx_status_kb(engine.pid, "VmHWM");
        }
        r.late = ran ? kvx_status_kb(engine.pid, "VmHWM") : -1;
    }
    kvx_end_engine(engine);
    r.seconds = kvx_now() - t0;
    if (!ran || r.early < 0 || r.late < 0) r.error = "the engine ended before the end of its rounds";
    return r;
}

void BM_SliceRoundsSize(benchmark::State &state)
{
    SliceRounds s;
    KvxPairs from_script, piped;
    std::vector<double> ours_5, ours_30, peer_5, peer_30;
    const bool ok = kvx_run_pairs(state, {&from_script, &piped}, [&] {
        const RoundsRun a = engine_rounds(s, Drive::Script);
        const SessionRun p = peer_session(s.dir, s.peer, "peer.report");
        const RoundsRun b = engine_rounds(s, Drive::Piped);
        const std::string &error = !a.error.empty() ? a.error : !p.error.empty() ? p.error : b.error;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return false;
        }
        std::ifstream report(s.dir + "/peer.report");
        std::string key;
        long value, peer_early = -1;
        while (report >> key >> value)
            if (key == "peak_5_bytes") peer_early = value;
        from_script.add(a.seconds, p.seconds);
        piped.add(b.seconds, p.seconds);
        for (const RoundsRun *o : {&a, &b}) {
            ours_5.push_back(o->early / 1024.0);
            ours_30.push_back(o->late / 1024.0);
        }
        peer_5.push_back(peer_early / double(1 << 20));
        peer_30.push_back(p.peak / double(1 << 20));
        return true;
    });
    if (!ok) return;
    kvx_report_pairs(state, from_script, PageCache::Warm, "python + VTK in one process");
    state.counters["piped ours/peer"] = piped.ratio_quantile(0.5);
    state.counters["peak_5_MB"] = kvx_median_of(ours_5);
    state.counters["peak_30_MB"] = kvx_median_of(ours_30);
    state.counters["growth_MB"] = kvx_median_of(ours_30) - kvx_median_of(ours_5);
    state.counters["peer_peak_30_MB"] = kvx_median_of(peer_30);
    state.counters["peer_growth_MB"] = kvx_median_of(peer_30) - kvx_median_of(peer_5);
    state.counters["process ours/peer"] = kvx_median_of(ours_30) / kvx_median_of(peer_30);
}
BENCHMARK(BM_SliceRoundsSize)->Unit(benchmark::kSecond)->Iterations(1);

// ---------------------------------------------------------------------------
// A repeated plot of a kept field.

constexpr int REPEATS = 3;

void BM_RepeatedPlotOfKeptField(benchmark::State &state)
{
    const std::string dir = temp_dir("repeat");
    {
        std::vector<float> d = iso_distance_field(BLOCK, (BLOCK - 1) / 2.0);
        write_variables(dir + "/block.brek", {"d"}, {d.data()});
        write_raw(dir + "/field.raw", d.data(), d.size());
    }
    const std::vector<std::string> peer = {
        "/usr/bin/python3", std::string(KVX_SOURCE_DIR) + "/bench/peers/repeat_plot_vtk.py", "field.raw",
        std::to_string(BLOCK), std::to_string(SIZE), "peer", "peer.report", std::to_string(REPEATS)};
    KvxPairs pairs;
    std::vector<double> firsts, picture_firsts, peer_firsts;
    const char *plot = "pc var=d\nplot pc\n";
    const bool ok = kvx_run_pairs(state, {&pairs}, [&] {
        const double start = kvx_now();
        KvxEngineProcess engine = kvx_start_engine(dir, {"-nowin"});
        std::string seen;
        bool ran = engine.pid > 0 &&
                   kvx_engine_exchange(engine, "savewin filename=o type=tif\necho \"started\"\n", "started", seen);
        double t0 = kvx_now();
        ran = ran && kvx_engine_exchange(engine, "open block.brek\n" + std::string(plot) + "echo \"plotted\"\n",
                                         "plotted", seen);
        const double first_plot = kvx_now() - t0;
        ran = ran && kvx_engine_exchange(engine, "savewin\necho \"first\"\n", "first", seen);
        const double first = kvx_now() - start;
        std::vector<double> again, again_plot;
        for (int i = 0; ran && i < REPEATS; ++i) {
            const std::string marker = "again " + std::to_string(i), saved = "saved " + std::to_string(i);
            t0 = kvx_now();
            ran = kvx_engine_exchange(engine, "delete pc\n" + std::string(plot) + "echo \"" + marker + "\"\n", marker, seen);
            again_plot.push_back(kvx_now() - t0);
            ran = ran && kvx_engine_exchange(engine, "savewin\necho \"" + saved + "\"\n", saved, seen);
            again.push_back(kvx_now() - t0);
        }
        kvx_end_engine(engine);
        std::filesystem::remove(dir + "/peer.report");
        const bool peer_ran = kvx_run_program(dir, peer);
        std::ifstream report(dir + "/peer.report");
        std::string key;
        double value, peer_first = -1, peer_again = -1;
        while (report >> key >> value) {
            if (key == "first_seconds") peer_first = value;
            else if (key == "repeat_seconds") peer_again = value;
        }
        if (!ran || !peer_ran || peer_again <= 0) {
            state.SkipWithError(!ran ? "the engine ended before its plots were made" : "the VTK peer did not finish");
            return false;
        }
        pairs.add(kvx_median_of(again), peer_again);
        firsts.push_back(first_plot / kvx_median_of(again_plot));
        picture_firsts.push_back(first / kvx_median_of(again));
        peer_firsts.push_back(peer_first / peer_again);
        return true;
    });
    std::filesystem::remove_all(dir);
    if (!ok) return;
    kvx_report_pairs(state, pairs, PageCache::Warm, "python + VTK in one process");
    state.counters["first/repeat"] = kvx_median_of(firsts);
    state.counters["picture first/repeat"] = kvx_median_of(picture_firsts);
    state.counters["peer first/repeat"] = kvx_median_of(peer_firsts);
}
BENCHMARK(BM_RepeatedPlotOfKeptField)->Unit(benchmark::kSecond)->Iterations(1);

// ---------------------------------------------------------------------------
// The hexahedra session.

struct HexSession {
    static constexpr int M = 101;  // nodes along each axis: 100^3 hexahedra
    std::string dir, script;
    std::vector<double> levels;
    std::vector<std::vector<double>> planes;  // origin and normal
    HexSession() : dir(temp_dir("hex"))
    {
        const int count = M * M * M;
        std::vector<float> x, y, z, d;
        x.reserve(count), y.reserve(count), z.reserve(count), d.reserve(count);
        const double c = (M - 1) / 2.0;
        for (int k = 0; k < M; k++)
            for (int j = 0; j < M; j++)
                for (int i = 0; i < M; i++) {
                    x.push_back(i + 0.25f * j);
                    y.push_back(j + 0.1f * k);
                    z.push_back(float(k));
                    d.push_back(float(std::sqrt((i - c) * (i - c) + (j - c) * (j - c) + (k - c) * (k - c))));
                }
        DBzonelist *zl = hex_zone_list(M);
        DBForceSingle(1);
        DBfile *f = DBCreate((dir + "/hex.brek").c_str(), DB_CLOBBER, 0, "benchmark", DB_HXF);
        int shapesize = 8, shapecnt = zl->nzones, shapetype = DB_ZONETYPE_HEX;
        DBPutZonelist2(f, "zl", zl->nzones, 3, zl->nodelist, zl->lnodelist, 0, 0, 0, &shapetype, &shapesize,
                       &shapecnt, 1, nullptr);
        const void *coords[3] = {x.data(), y.data(), z.data()};
        DBPutUcdmesh(f, "mesh", 3, nullptr, coords, count, zl->nzones, "zl", nullptr, DB_FLOAT, nullptr);
        DBPutUcdvar1(f, "d", "mesh", d.data(), count, nullptr, 0, DB_FLOAT, DB_NODECENT, nullptr);
        DBClose(f);
        // The zone list as the file stores it, for the peer to read.
        std::ofstream(dir + "/zones.raw", std::ios::binary)
            .write(reinterpret_cast<const char *>(zl->nodelist), std::streamsize(sizeof(int) * zl->lnodelist));
        DBFreeZonelist(zl);
        std::vector<float> nodes(x);
        nodes.insert(nodes.end(), y.begin(), y.end());
        nodes.insert(nodes.end(), z.begin(), z.end());
        write_raw(dir + "/nodes.raw", nodes.data(), nodes.size());
        write_raw(dir + "/field.raw", d.data(), d.size());

        levels = {0.2 * M, 0.3 * M, 0.4 * M};
        const double mid[3] = {c + 0.25 * c, c + 0.1 * c, c};
        planes = {{mid[0], mid[1], mid[2], 1, 0.6, 0.3}, {mid[0], mid[1], mid[2], 0, 0, 1},
                  {mid[0], mid[1], 0.3 * M, 0.2, 1, 0}};
        script = "open hex.brek\nsavewin filename=o type=tif\npc var=d\nplot pc\nsavewin\ndelete pc\n";
        for (double l : levels) script += "iso var=d level=" + num(l) + "\nplot iso\nsavewin\ndelete iso\n";
        for (const auto &p : planes) {
            // The up axis: x, or y for a normal near x.
            const double u[3] = {std::fabs(p[3]) < 0.9 ? 1.0 : 0.0, std::fabs(p[3]) < 0.9 ? 0.0 : 1.0, 0};
            script += "defvar cut aslice(d, " + num(p[0]) + "," + num(p[1]) + "," + num(p[2]) + ", " + num(p[3]) +
                      "," + num(p[4]) + "," + num(p[5]) + ", " + num(u[0]) + "," + num(u[1]) + "," + num(u[2]) +
                      ")\npc var=cut\nplot pc\nsavewin\ndelete pc\n";
        }
    }
    ~HexSession() { std::filesystem::remove_all(dir); }
    std::vector<std::string> peer() const
    {
        std::vector<std::string> argv = {"/usr/bin/python3", std::string(KVX_SOURCE_DIR) + "/bench/peers/hex_session_vtk.py",
                                         "nodes.raw", "zones.raw", "field.raw", std::to_string(M), std::to_string(SIZE), "peer",
                                         "peer.report"};
        for (double l : levels) argv.push_back(num(l));
        argv.push_back("--");
        for (const auto &p : planes)
            argv.push_back(num(p[0]) + "," + num(p[1]) + "," + num(p[2]) + "," + num(p[3]) + "," + num(p[4]) + "," +
                           num(p[5]));
        return argv;
    }
};

void BM_HexSessionVsVtk(benchmark::State &state)
{
    HexSession s;
    report_sessions(state, s.dir, s.script, s.peer(), "peer.report",
                    double(std::filesystem::file_size(s.dir + "/hex.brek")), "file");
}
BENCHMARK(BM_HexSessionVsVtk)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
