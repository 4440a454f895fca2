// Stelk variables by name: the table of names, and the values of a slot,
// stored or derived (pressure, effective and principal stresses,
// displacements, magnitudes, shell surface stresses).

#include "brek/stelk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Looks up a variable name in the group the family currently stands in and fills an array with one
// float per record of the matching slot. stelk_readvar drives the sequence: stel_current_group and
// stel_find_var pick a table row, stel_read_slot reads the slot's words in chunks, and stel_derive
// turns each record into a value. The derivation number ties these steps together: it selects the
// formula, the record length demanded beforehand, whether the state's offset applies and whether
// shells follow the solids. A current state must be selected before stelk_readvar is called.
const char *const stel_subdir_names[STEL_NSUBDIRS] = {
    "almansi", "green", "inf_strain", "nodal", "shell", "stress", "rates",
};

const char *const stel_mesh_names[STEL_NMESHES] = {
    "mesh1", "hs_mesh", "hex_mesh", "shell_mesh", "beam_mesh",
};

namespace {

// Indices into stel_mesh_names, so the values must follow the order of that array.
enum { MESH1 = 0, HS_MESH = 1, SHELL_MESH = 3 };
enum { NODE = 0, ZONE = 1 };

// Derivations.
enum {
    // The table below holds these numbers as literals, so both must change together. Values
    // without a name, such as 11, 15 or 24, are reached through range tests, and the distance from
    // the first of a range picks the principal value or the axis.
    D_PRESSURE = 8,
    D_EFFECTIVE = 9,
    D_PRINC_DEV_1 = 10,
    D_MAX_SHEAR = 13,
    D_PRINC_1 = 14,
    D_PRINC_3 = 16,
    D_DISP_X = 17,
    D_DISP_MAG = 20,
    D_VEL_MAG = 21,
    D_ACC_MAG = 22,
    D_SURF_1 = 23,
    D_SURF_6 = 28,
    D_EFF_UPP = 29,
    D_EFF_LOW = 30,
    D_EFF_MAX = 31,
    D_VORT_MAG = 32
};

// Shell record positions.
enum { M_XX = 21, M_YY = 22, M_XY = 23, N_XX = 26, N_YY = 27, N_XY = 28, THICKNESS = 29 };

// Below this J2 the deviator counts as zero, which keeps the division by J2 in invariants() away
// from zero.
const double J2_SMALL = 1e-25;
// Angles in radians: 0, 240 and 120 degrees. With theta between 0 and 60 degrees this order gives
// the principal values from largest to smallest.
const double PHI_1 = 0.0, PHI_2 = 4.188790205, PHI_3 = 2.094395102;

}  // namespace

// Columns: name, group, mesh, centring, slot, derivation. A name may recur in another group, as
// vel_x and pressure do, so a name is unique only together with its group. Derivation 0 copies a
// stored word; 1 to 7 copy it too, but mark the variable as covering solids and shells. The group
// 10 row ends the search and must stay last.
const stel_var stel_var_table[] = {
    {"disp_x", 3, MESH1, NODE, 53, 17},
    {"disp_y", 3, MESH1, NODE, 54, 18},
    {"disp_z", 3, MESH1, NODE, 55, 19},
    {"disp_mag", 3, MESH1, NODE, 53, 20},
    {"vel_x", 3, MESH1, NODE, 56, 0},
    {"vel_y", 3, MESH1, NODE, 57, 0},
    {"vel_z", 3, MESH1, NODE, 58, 0},
    {"vel_mag", 3, MESH1, NODE, 56, 21},
    {"acc_x", 3, MESH1, NODE, 59, 0},
    {"acc_y", 3, MESH1, NODE, 60, 0},
    {"acc_z", 3, MESH1, NODE, 61, 0},
    {"acc_mag", 3, MESH1, NODE, 59, 22},
    {"temp_x", 3, MESH1, NODE, 62, 0},
    {"temp_y", 3, MESH1, NODE, 63, 0},
    {"temp_z", 3, MESH1, NODE, 64, 0},

    {"m_xx_bending", 4, SHELL_MESH, ZONE, 29, 0},
    {"m_yy_bending", 4, SHELL_MESH, ZONE, 30, 0},
    {"m_xy_bending", 4, SHELL_MESH, ZONE, 31, 0},
    {"q_xx_shear", 4, SHELL_MESH, ZONE, 32, 0},
    {"q_yy_shear", 4, SHELL_MESH, ZONE, 33, 0},
    {"n_xx_normal", 4, SHELL_MESH, ZONE, 34, 0},
    {"n_yy_normal", 4, SHELL_MESH, ZONE, 35, 0},
    {"n_xy_normal", 4, SHELL_MESH, ZONE, 36, 0},
    {"thickness", 4, SHELL_MESH, ZONE, 37, 0},
    {"int_energy", 4, SHELL_MESH, ZONE, 40, 0},
    {"surf_stress_1", 4, SHELL_MESH, ZONE, 7, 23},
    {"surf_stress_2", 4, SHELL_MESH, ZONE, 7, 24},
    {"surf_stress_3", 4, SHELL_MESH, ZONE, 7, 25},
    {"surf_stress_4", 4, SHELL_MESH, ZONE, 7, 26},
    {"surf_stress_5", 4, SHELL_MESH, ZONE, 7, 27},
    {"surf_stress_6", 4, SHELL_MESH, ZONE, 7, 28},
    {"eff_upp_stress", 4, SHELL_MESH, ZONE, 7, 29},
    {"eff_low_stress", 4, SHELL_MESH, ZONE, 7, 30},
    {"eff_max_stress", 4, SHELL_MESH, ZONE, 7, 31},
    {"upp_surf_eps", 4, SHELL_MESH, ZONE, 28, 0},
    {"low_surf_eps", 4, SHELL_MESH, ZONE, 20, 0},
    {"low_xx_strain", 4, SHELL_MESH, ZONE, 14, 0},
    {"low_yy_strain", 4, SHELL_MESH, ZONE, 15, 0},
    {"low_zz_strain", 4, SHELL_MESH, ZONE, 16, 0},
    {"low_xy_strain", 4, SHELL_MESH, ZONE, 17, 0},
    {"low_yz_strain", 4, SHELL_MESH, ZONE, 18, 0},
    {"low_zx_strain", 4, SHELL_MESH, ZONE, 19, 0},
    {"upp_xx_strain", 4, SHELL_MESH, ZONE, 21, 0},
    {"upp_yy_strain", 4, SHELL_MESH, ZONE, 23, 0},
    {"upp_zz_strain", 4, SHELL_MESH, ZONE, 24, 0},
    {"upp_xy_strain", 4, SHELL_MESH, ZONE, 25, 0},
    {"upp_yz_strain", 4, SHELL_MESH, ZONE, 26, 0},
    {"upp_zx_strain", 4, SHELL_MESH, ZONE, 27, 0},
    {"mid_xx_strain", 4, SHELL_MESH, ZONE, 7, 0},
    {"mid_yy_strain", 4, SHELL_MESH, ZONE, 8, 0},
    {"mid_zz_strain", 4, SHELL_MESH, ZONE, 9, 0},
    {"mid_xy_strain", 4, SHELL_MESH, ZONE, 10, 0},
    {"mid_yz_strain", 4, SHELL_MESH, ZONE, 11, 0},
    {"mid_zx_strain", 4, SHELL_MESH, ZONE, 12, 0},

    {"stress_xx", 5, HS_MESH, ZONE, 0, 1},
    {"stress_yy", 5, HS_MESH, ZONE, 1, 2},
    {"stress_zz", 5, HS_MESH, ZONE, 2, 3},
    {"stress_xy", 5, HS_MESH, ZONE, 3, 4},
    {"stress_yz", 5, HS_MESH, ZONE, 4, 5},
    {"stress_zx", 5, HS_MESH, ZONE, 5, 6},
    {"stress_eps", 5, HS_MESH, ZONE, 6, 7},
    {"pressure", 5, HS_MESH, ZONE, 0, 8},
    {"stress_eff", 5, HS_MESH, ZONE, 0, 9},
    {"princ_dev_stress_1", 5, HS_MESH, ZONE, 0, 10},
    {"princ_dev_stress_2", 5, HS_MESH, ZONE, 0, 11},
    {"princ_dev_stress_3", 5, HS_MESH, ZONE, 0, 12},
    {"max_shear_stress", 5, HS_MESH, ZONE, 0, 13},
    {"princ_stress_1", 5, HS_MESH, ZONE, 0, 14},
    {"princ_stress_2", 5, HS_MESH, ZONE, 0, 15},
    {"princ_stress_3", 5, HS_MESH, ZONE, 0, 16},

    {"temperature", 8, MESH1, NODE, 0, 0},
    {"flux_x", 8, MESH1, NODE, 1, 0},
    {"flux_y", 8, MESH1, NODE, 2, 0},
    {"flux_z", 8, MESH1, NODE, 3, 0},

    {"vel_x", 9, MESH1, NODE, 56, 0},
    {"vel_y", 9, MESH1, NODE, 57, 0},
    {"vel_z", 9, MESH1, NODE, 58, 0},
    {"vel_mag", 9, MESH1, NODE, 56, 21},
    {"vort_x", 9, MESH1, NODE, 0, 0},
    {"vort_y", 9, MESH1, NODE, 1, 0},
    {"vort_z", 9, MESH1, NODE, 2, 0},
    {"vort_mag", 9, MESH1, NODE, 0, 32},
    {"pressure", 9, HS_MESH, ZONE, 3, 8},

    {"dummy", 10, MESH1, NODE, 0, 0},
};

// Codes 1 and 200 have fixed groups, 8 and 9, which lie past the subdirectory names. For other
// codes the group is the index of the current subdirectory, so 3, 4 and 5 in the table mean nodal,
// shell and stress.
int stel_current_group(const stel_family *f)
{
    if (f->code == 1)
        return 8;
    if (f->code == 200)
        return 9;
    return f->current_subdir;
}

// Returns a pointer into the static table, or null for a negative group, a null name or no match.
// The loop stops at the group 10 row before comparing it, so "dummy" is never found.
const stel_var *stel_find_var(int group, const char *name)
{
    if (group < 0 || !name)
        return nullptr;
    for (const stel_var *v = stel_var_table; v->group != 10; v++)
        if (v->group == group && strcmp(v->name, name) == 0)
            return v;
    return nullptr;
}

// A negative offset marks a slot the family does not have. The range test comes first so that the
// array is not indexed out of bounds.
bool stel_slot_present(const stel_family *f, int slot)
{
    return slot >= 0 && slot < STEL_NSLOTS && f->slots[slot].offset >= 0;
}

namespace {

// The stress invariants of one record: mean, J2, and the Lode angle.
struct Invariants {
    // theta is in radians, from 0 to pi/3, and is 0 when j2 is below J2_SMALL.
    double mean, j2, theta;
};

// Takes six stress words in the order xx, yy, zz, xy, yz, zx and works in double. For 3, 0, 0, 0,
// 0, 0 the mean is 1, the deviator 2, -1, -1, j2 is 3 and j3 is 2, so x is 1 and theta 0.
Invariants invariants(const float *v)
{
    double s0 = v[0], s1 = v[1], s2 = v[2], s3 = v[3], s4 = v[4], s5 = v[5];
    double m = (s0 + s1 + s2) / 3.0;
    double d0 = s0 - m, d1 = s1 - m, d2 = s2 - m;
    double j2 = s3 * s3 + s4 * s4 + s5 * s5 - (d0 * d1 + d1 * d2 + d0 * d2);
    double theta = 0.0;
    if (j2 >= J2_SMALL) {
        double j3 = d0 * d1 * d2 + 2.0 * s3 * s4 * s5 - d0 * s4 * s4 - d1 * s5 * s5 -
                    d2 * s3 * s3;
        double x = j3 * std::sqrt(27.0 / j2) / (2.0 * j2);
        // Rounding can push x slightly beyond 1 or -1, and the square root below would then give
        // NaN.
        x = std::min(1.0, std::max(-1.0, x));
        // Equals acos(x) / 3; atan2 yields 0 to pi here, hence the range of theta.
        theta = std::atan2(std::sqrt(1.0 - x * x), x) / 3.0;
    }
    return {m, j2, theta};
}

// which runs from 0, the largest, to 2, the smallest. For the uniaxial stress of 3 above, the
// results are 2, -1 and -1; adding the mean of 1 gives the principal stresses 3, 0 and 0.
double principal_deviator(const Invariants &in, int which)
{
    static const double phi[3] = {PHI_1, PHI_2, PHI_3};
    if (in.j2 < J2_SMALL)
        return 0.0;
    return 2.0 * std::sqrt(in.j2 / 3.0) * std::cos(in.theta + phi[which]);
}

// The surface stresses of a shell record, 23..28.  A shell without
// thickness has none: 0 rather than a division by zero.
double surface_stress(const float *v, int derivation)
{
    // Membrane part N/t plus or minus bending part 6M/t². Odd derivations take the plus sign, even
    // ones the minus. With t = 2, N = 4 and M = 1, the two values are 2 + 1.5 = 3.5 and 2 - 1.5 =
    // 0.5.
    double t = v[THICKNESS];
    if (t == 0.0)
        return 0.0;
    double t2 = t * t;
    switch (derivation) {
    case 23: return v[N_XX] / t + 6.0 * v[M_XX] / t2;
    case 24: return v[N_XX] / t - 6.0 * v[M_XX] / t2;
    case 25: return v[N_YY] / t + 6.0 * v[M_YY] / t2;
    case 26: return v[N_YY] / t - 6.0 * v[M_YY] / t2;
    case 27: return v[N_XY] / t + 6.0 * v[M_XY] / t2;
    default: return v[N_XY] / t - 6.0 * v[M_XY] / t2;
    }
}

// Von Mises stress for plane stress, from the two normal stresses and the shear of one surface.
// The upper surface uses the plus-sign derivations 23, 25 and 27, the lower one 24, 26 and 28.
double effective_surface(const float *v, int upper)
{
    double a = surface_stress(v, upper ? 23 : 24), b = surface_stress(v, upper ? 25 : 26),
           s = surface_stress(v, upper ? 27 : 28);
    return std::sqrt(3.0 * s * s + b * b + a * a - a * b);
}

// The words of a record the derivation reads, past the component.
int reach(int derivation)
{
    if (derivation >= D_PRESSURE && derivation <= D_PRINC_3)
        return 6;
    if (derivation >= D_SURF_1 && derivation <= D_EFF_MAX)
        return THICKNESS + 1;
    return 0;
}

}  // namespace

// Writes one value per whole record to out[first + k], where first is the index of the chunk's
// first record within the slot. Words left over after the last whole record are ignored. The
// caller must make sure that the stride covers every word the formula reads; no check is made
// here.
void stel_derive(const stel_family *f, const float *chunk, int64_t words, int stride,
                 int component, int derivation, float *out, int64_t first)
{
    if (stride <= 0)
        return;
    int64_t n = words / stride;
    for (int64_t k = 0; k < n; k++) {
        const float *v = chunk + k * stride;
        double r;
        if (derivation >= 0 && derivation <= 7) {
            r = v[component];
        } else if (derivation == D_PRESSURE) {
            // The sign makes compression positive: stresses of -3, -3, -3 give a pressure of 3.
            r = -(double(v[0]) + v[1] + v[2]) / 3.0;
        } else if (derivation == D_EFFECTIVE) {
            // fabs keeps the root real should rounding leave j2 slightly below zero.
            r = std::sqrt(3.0 * std::fabs(invariants(v).j2));
        } else if (derivation >= D_PRINC_DEV_1 && derivation < D_MAX_SHEAR) {
            r = principal_deviator(invariants(v), derivation - D_PRINC_DEV_1);
        } else if (derivation == D_MAX_SHEAR) {
            Invariants in = invariants(v);
            // Half the difference between the largest and smallest principal stress; the mean
            // cancels out. The uniaxial stress of 3 gives 1 * (1 + 0.5) = 1.5.
            r = in.j2 < J2_SMALL ? 0.0
                                 : std::sqrt(in.j2 / 3.0) *
                                       (std::cos(in.theta) - std::cos(in.theta + PHI_3));
        } else if (derivation >= D_PRINC_1 && derivation <= D_PRINC_3) {
            Invariants in = invariants(v);
            r = principal_deviator(in, derivation - D_PRINC_1) + in.mean;
        } else if (derivation >= D_DISP_X && derivation < D_DISP_MAG) {
            const std::vector<float> &axis =
                derivation == D_DISP_X ? f->x : derivation == D_DISP_X + 1 ? f->y : f->z;
            // The node number needs first, since k restarts at 0 in every chunk. Nodes beyond the
            // end of the coordinate array take 0 as their coordinate.
            size_t node = static_cast<size_t>(first + k);
            r = (node < axis.size() ? double(axis[node]) : 0.0) - v[component];
        } else if (derivation == D_DISP_MAG) {
            size_t node = static_cast<size_t>(first + k);
            double sum = 0.0;
            const std::vector<float> *axes[3] = {&f->x, &f->y, &f->z};
            for (int a = 0; a < 3; a++) {
                double d = (node < axes[a]->size() ? double((*axes[a])[node]) : 0.0) -
                           v[component + a];
                sum += d * d;
            }
            r = std::sqrt(sum);
        } else if (derivation == D_VEL_MAG || derivation == D_ACC_MAG ||
                   derivation == D_VORT_MAG) {
            double c0 = v[component], c1 = v[component + 1], c2 = v[component + 2];
            r = std::sqrt(c0 * c0 + c1 * c1 + c2 * c2);
        } else if (derivation >= D_SURF_1 && derivation <= D_SURF_6) {
            r = surface_stress(v, derivation);
        } else if (derivation == D_EFF_UPP || derivation == D_EFF_LOW) {
            r = effective_surface(v, derivation == D_EFF_UPP);
        } else if (derivation == D_EFF_MAX) {
            r = std::max(effective_surface(v, 1), effective_surface(v, 0));
        } else {
            // An unknown derivation leaves out as it was.
            continue;
        }
        out[first + k] = static_cast<float>(r);
    }
}

// Fills out with s.count values, so the caller must provide that much room. Returns -1 before any
// reading if the slot, record length or state does not fit; otherwise 0 or the last nonzero result
// of stel_read.
int stel_read_slot(stel_family *f, int derivation, int slot, float *out)
{
    if (!stel_slot_present(f, slot))
        return -1;
    const stel_slot &s = f->slots[slot];
    int stride = s.stride;
    // Every word a derivation touches must lie inside the record.
    int need = std::max(reach(derivation), s.component + 1);
    // Magnitudes read three consecutive words starting at the component.
    if (derivation == D_DISP_MAG || derivation == D_VEL_MAG || derivation == D_ACC_MAG ||
        derivation == D_VORT_MAG)
        need = s.component + 3;
    if (stride <= 0 || need > stride)
        return -1;
    int member = 0;
    int64_t base = s.offset;
    // Displacements read their slot in member 0 at its own offset, independent of the state.
    // Everything else is found in the member of the current state, shifted by the state's offset.
    if (derivation < D_DISP_X || derivation > D_DISP_MAG) {
        if (f->current_state < 0)
            return -1;
        const stel_state &st = f->states[static_cast<size_t>(f->current_state)];
        member = st.member;
        base += st.offset;
    }
    int64_t total = s.count * stride;
    // A chunk must hold whole records, or stel_derive would drop the split one and done / stride
    // would be inexact. If STEL_CHUNK_WORDS were 1000, a stride of 30 would give chunks of 990
    // words. A record longer than the limit is read by itself.
    int64_t per_chunk = total > STEL_CHUNK_WORDS - 1
                            ? stride * std::max<int64_t>(1, STEL_CHUNK_WORDS / stride)
                            : total;
    std::vector<float> chunk(static_cast<size_t>(std::max<int64_t>(per_chunk, 1)));
    int rc = 0;
    for (int64_t done = 0; done < total; done += per_chunk) {
        int64_t words = std::min(per_chunk, total - done);
        // Without clearing, a short read would leave words of the previous chunk in the buffer.
        std::fill(chunk.begin(), chunk.end(), 0.0f);
        // A short read leaves zeros; the values go on with what there is.
        int r = stel_read(f, member, base + 4 * done, 4 * words, chunk.data());
        if (r != 0)
            rc = r;
        stel_derive(f, chunk.data(), words, stride, s.component, derivation, out,
                    done / stride);
    }
    return rc;
}

// On success the caller owns *values, which comes from calloc and must be released with free. On
// failure the result is -1, *values is null and *count is 0, while centering and meshname stay
// untouched.
int stelk_readvar(stel_family *f, const char *name, float **values, int64_t *count,
                  int *centering, char *meshname, size_t meshname_size)
{
    *values = nullptr;
    *count = 0;
    const stel_var *v = stel_find_var(stel_current_group(f), name);
    if (!v || !stel_slot_present(f, v->slot) || f->current_state < 0)
        return -1;
    bool with_shells = v->derivation >= 1 && v->derivation <= D_PRINC_3;
    int64_t nsolid = f->slots[v->slot].count;
    int64_t n = with_shells ? int64_t(f->nshell) + f->nsolid : nsolid;
    // The solid values are written from out[0] on and the shell values directly after them, so the
    // slot's count must equal the family's solid count for both parts to fit the array.
    if (with_shells && nsolid != f->nsolid)
        return -1;
    // At least one element is requested because calloc may return null for size zero, which would
    // look like a lack of memory.
    float *out = static_cast<float *>(calloc(static_cast<size_t>(std::max<int64_t>(n, 1)),
                                             sizeof(float)));
    if (!out)
        return -1;
    // The result is not passed on: where nothing could be read, the zeros from calloc remain and
    // the call still returns 0.
    stel_read_slot(f, v->derivation, v->slot, out);
    // The shell part: the shell's components 0 to 6 in the slot seven on.
    // A family without that slot (no shells, or the code-200 pressure)
    // leaves zeros there.
    if (with_shells && stel_slot_present(f, v->slot + 7) && f->slots[v->slot + 7].count == f->nshell)
        stel_read_slot(f, v->derivation, v->slot + 7, out + nsolid);
    *values = out;
    *count = n;
    *centering = v->zone_centred;
    if (meshname && meshname_size > 0) {
        strncpy(meshname, stel_mesh_names[v->mesh], meshname_size - 1);
        // strncpy adds no terminator when it truncates. With a size of 5, "hs_mesh" becomes
        // "hs_m".
        meshname[meshname_size - 1] = '\0';
    }
    return 0;
}
