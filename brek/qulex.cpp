// The qulex filter: files of the qulex code keep their results as flat UCD
// variables; the filter shows them in a fixed tree of virtual directories
// under simple names, with magnitudes, stress invariants, principal and
// surface stresses computed on demand.  It replaces ten slots of the open
// file and keeps the driver's own slots (and its table of contents) in a
// saved record per file id, through which it calls the driver.

#include "brek/qulex.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Per file id

struct Installed {
    char *name = nullptr;  // the filter's name; NULL while not installed
    DBfile saved;          // the driver's fields and slots; its toc the driver's
};

// One record per possible file id, indexed directly by fileid. A record counts as in use while its
// name is set; f_qulex_open fills it, and f_qulex_close and f_qulex_Uninstall clear the name.
Installed installed[DB_MAX_FILES];
// The next id for a computed variable, shared by all files. Each one takes two numbers, an id and
// a mesh id: the first gets 0 and 1, the second 2 and 3.
int derived_counter = 0;

// Guards the indexing of installed[]: the id must lie in 0 to DB_MAX_FILES - 1. On failure the
// error is already reported under fname, so callers just return.
bool file_ok(DBfile *file, const char *fname)
{
    if (!file || file->fileid < 0 || file->fileid >= DB_MAX_FILES) {
        db_ReportError(nullptr, DBE_NOFILE, fname);
        return false;
    }
    return true;
}

// Does no range check of its own, so file_ok must have accepted the file first.
Installed &of(DBfile *file)
{
    return installed[file->fileid];
}

// ---------------------------------------------------------------------------
// The table

const char *const D6 =
    "dev_stress_xx:dev_stress_yy:dev_stress_zz:dev_stress_xy:dev_stress_yz:dev_stress_xz";
// The order matters, since f_qulex_shell_resultant finds its inputs by position: bending at 0 to
// 2, normal at 3 to 5, thickness at 6.
const char *const R7 =
    "m_xx_bending:m_yy_bending:m_xy_bending:n_xx_normal:n_yy_normal:n_xy_normal:thickness";

// Builds the rows in the order in which the directories list them. A row's requirement order is
// the order of the kernel's inputs, and its argument picks the result within that kernel, so
// either can change only together with the kernel.
std::vector<qulex_row> build_table()
{
    std::vector<qulex_row> t;
    // A row whose stored variable has the same name as the one shown; no kernel runs for it.
    auto own = [&](int dir, const std::string &name) { t.push_back({name, dir, name, Q_NONE, 0}); };
    auto row = [&](int dir, const std::string &name, const std::string &req, int kernel, int arg) {
        t.push_back({name, dir, req, kernel, arg});
    };
    for (const char *v : {"acc", "disp", "heatflux", "vel"}) {
        std::string p = v;
        for (const char *c : {"_x", "_y", "_z"})
            own(1, p + c);
        std::string mag = p == "heatflux" ? "temperature" : p + "_magnitude";
        row(1, mag, p + "_x:" + p + "_y:" + p + "_z", Q_MAGNITUDE, 0);
    }
    for (const char *v : {"density", "equivalent_plastic_strain", "energy", "lighting_time",
                          "pressure", "relative_volume", "shear_modulus", "shock_viscosity"})
        own(4, v);
    row(4, "sigmts", "sigtmts", Q_NONE, 0);
    row(4, "twoj",
        "dev_stress_xx:dev_stress_yy:dev_stress_zz:dev_stress_xy:dev_stress_xz:dev_stress_yz",
        Q_TWOJ, 0);
    own(4, "yield");
    own(4, "zonal_temperature");

    for (const char *v : {"dev_stress_xx", "dev_stress_yy", "dev_stress_zz"})
        own(5, v);
    row(5, "max_shear_stress", D6, Q_BRICK, 4);
    // Arguments 5, 6 and 7: the deviatoric principal stresses, largest first.
    for (int k = 1; k <= 3; k++)
        row(5, "princ_dev_stress_" + std::to_string(k), D6, Q_BRICK, 4 + k);
    // Arguments 8, 9 and 10. These need the pressure as a seventh input, which
    // f_qulex_brick_stress reads only for arguments from 8 up.
    for (int k = 1; k <= 3; k++)
        row(5, "princ_tot_stress_" + std::to_string(k), std::string(D6) + ":pressure", Q_BRICK,
            7 + k);
    const char *axes[3] = {"xx", "yy", "zz"};
    // Two inputs only, the deviatoric component and then the pressure; the kernel takes arguments
    // 0 to 2 on a path of its own that never touches a third.
    for (int k = 0; k < 3; k++)
        row(5, std::string("tot_stress_") + axes[k],
            std::string("dev_stress_") + axes[k] + ":pressure", Q_BRICK, k);
    row(5, "tot_stress_xy", "dev_stress_xy", Q_NONE, 0);
    row(5, "tot_stress_yz", "dev_stress_yz", Q_NONE, 0);
    // The shown names end in zx where the stored ones end in xz; this row only renames.
    row(5, "tot_stress_zx", "dev_stress_xz", Q_NONE, 0);
    row(5, "von_mises", D6, Q_BRICK, 3);

    const char *prefixes[3] = {"low_", "mid_", "upp_"};
    const char *comps[6] = {"xx", "yy", "zz", "xy", "yz", "zx"};
    // The three layers hold the same 22 rows, in directories 6, 7 and 8. The shown names are equal
    // in each, so a lookup needs the directory as well as the name; the prefix appears only in the
    // requirement.
    for (int layer = 0; layer < 3; layer++) {
        int dir = 6 + layer;
        std::string p = prefixes[layer], t6, t3;
        for (int c = 0; c < 6; c++) {
            // t6 collects all six components in the order xx, yy, zz, xy, yz, zx that the kernel
            // expects, and t3 the three normal ones, which are all the pressure needs.
            t6 += (c ? ":" : "") + p + "tot_stress_" + comps[c];
            if (c < 3)
                t3 += (c ? ":" : "") + p + "tot_stress_" + comps[c];
        }
        row(dir, "equivalent_plastic_strain", p + "equivalent_plastic_strain", Q_NONE, 0);
        row(dir, "max_shear_stress", t6, Q_SHELL, 2);
        row(dir, "pressure", t3, Q_SHELL, 0);
        for (int k = 1; k <= 3; k++)
            row(dir, "princ_dev_stress_" + std::to_string(k), t6, Q_SHELL, 2 + k);
        for (int k = 1; k <= 3; k++)
            row(dir, "princ_tot_stress_" + std::to_string(k), t6, Q_SHELL, 5 + k);
        for (int c = 0; c < 6; c++)
            row(dir, std::string("strain_") + comps[c], p + "strain_" + comps[c], Q_NONE, 0);
        for (int c = 0; c < 6; c++)
            row(dir, std::string("tot_stress_") + comps[c], p + "tot_stress_" + comps[c], Q_NONE,
                0);
        row(dir, "von_mises", t6, Q_SHELL, 1);
    }

    row(9, "eff_lower_stress", R7, Q_RESULTANT, 7);
    row(9, "eff_max_stress", R7, Q_RESULTANT, 8);
    row(9, "eff_upper_stress", R7, Q_RESULTANT, 6);
    for (const char *v : {"internal_energy", "m_xx_bending", "m_yy_bending", "m_xy_bending",
                          "n_xx_normal", "n_yy_normal", "n_xy_normal", "q_xx_shear", "q_yy_shear"})
        own(9, v);
    const char *mn[3] = {"m_xx_bending:n_xx_normal:thickness", "m_yy_bending:n_yy_normal:thickness",
                         "m_xy_bending:n_xy_normal:thickness"};
    // Each pair of rows shares one component, the even argument giving the upper surface and the
    // odd one the lower. For k = 3, surface_stress_4 takes mn[1], the yy component, at the lower
    // surface.
    for (int k = 0; k < 6; k++)
        row(9, "surface_stress_" + std::to_string(k + 1), mn[k / 2], Q_RESULTANT, k);
    own(9, "thickness");
    return t;
}

// Cuts at each colon, so "a:b" gives two pieces. The loop also runs with at equal to the size, so
// an empty text gives one empty piece and a trailing colon an empty last one.
std::vector<std::string> split(const std::string &text)
{
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at <= text.size()) {
        size_t colon = text.find(':', at);
        if (colon == std::string::npos)
            colon = text.size();
        pieces.push_back(text.substr(at, colon - at));
        at = colon + 1;
    }
    return pieces;
}

// A linear search by exact name. A null list counts as empty, and null entries in it are passed
// over.
bool listed(char **names, int n, const char *name)
{
    for (int i = 0; names && i < n; i++)
        if (names[i] && strcmp(names[i], name) == 0)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Kernels: every computation in double precision, stored as floats.

const double TWO_PI_3 = 2.0943951023931957, FOUR_PI_3 = 4.188790204786391;

// Stress invariants of deviatoric normal stresses and shears.
double stress_value(double sxx, double syy, double szz, double sxy, double syz, double sxz,
                    double p, int arg, bool &stored)
{
    // Set to false only for an argument outside 3 to 10; the callers then leave their output
    // element as it was.
    stored = true;
    // The second invariant, in a form that holds only when the normal stresses sum to zero. For a
    // uniaxial stress of 3 the deviatoric part is (2, -1, -1), so j2 = 2 + 1 * -1 + 2 = 3, and
    // argument 3 gives sqrt(9) = 3.
    double j2 = sxy * sxy + syz * syz + sxz * sxz - sxx * syy - syy * szz - sxx * szz;
    if (arg == 3)
        return std::sqrt(3.0 * std::fabs(j2));
    if (arg < 4 || arg > 10) {
        stored = false;
        return 0.0;
    }
    // Keeps the divisions by j2 below away from zero. Written as a negated comparison, it also
    // catches a NaN.
    if (!(j2 > 1e-25))
        return 0.0;
    // The determinant of the deviatoric tensor with its sign reversed; the minus in c below turns
    // it back. For (2, -1, -1) this is -2, and c becomes -0.5 * 3 * -2 / 3 = 1.
    double j3 = szz * sxy * sxy + sxx * syz * syz + syy * sxz * sxz - sxx * syy * szz -
                2.0 * sxy * syz * sxz;
    double c = -0.5 * std::sqrt(27.0 / j2) * j3 / j2;
    // Rounding can push the cosine slightly past 1 in size, and the square root in the next step
    // would then be NaN.
    c = std::max(-1.0, std::min(1.0, c));
    // The arc cosine of c divided by three, so theta lies between 0 and pi/3. That range is what
    // puts the three roots below in falling order.
    double theta = std::atan2(std::sqrt(1.0 - c * c), c) / 3.0;
    double r = std::sqrt(j2 / 3.0);
    // The largest, middle and smallest deviatoric principal stress. With c = 1 and j2 = 3, theta
    // is 0 and r is 1, giving 2, -1 and -1.
    double principal[3] = {2 * r * std::cos(theta), 2 * r * std::cos(theta + FOUR_PI_3),
                           2 * r * std::cos(theta + TWO_PI_3)};
    // Half the difference of the largest and smallest principal stress: (2 - -1) / 2 = 1.5 in the
    // example above. The factor 2 of the roots cancels the half.
    if (arg == 4)
        return r * (std::cos(theta) - std::cos(theta + TWO_PI_3));
    if (arg <= 7)
        return principal[arg - 5];
    // Pressure is positive in compression, so a total stress is the deviatoric one minus p.
    return principal[arg - 8] - p;
}

// Surface stresses of shell resultants; a shell without thickness has none.
double upper(double m, double n, double t)
{
    // Membrane part n / t plus bending part 6m / t^2. With m = 1, n = 2 and t = 2 this is 1.5 + 1
    // = 2.5, and lower() gives 1 - 1.5 = -0.5.
    return t == 0.0 ? 0.0 : 6.0 * m / (t * t) + n / t;
}
double lower(double m, double n, double t)
{
    return t == 0.0 ? 0.0 : n / t - 6.0 * m / (t * t);
}

}  // namespace

const std::vector<qulex_row> &f_qulex_VarTable()
{
    // Built at the first call and kept until the program ends, so references to rows and the row
    // indices from satisfied() stay valid.
    static const std::vector<qulex_row> table = build_table();
    return table;
}

// Length of a three-component vector. The argument is unused, but the signature must match Kernel
// so that kernel_of can return it.
void f_qulex_magnitude(float *out, float **in, int n, int)
{
    for (int i = 0; i < n; i++) {
        double x = in[0][i], y = in[1][i], z = in[2][i];
        out[i] = static_cast<float>(std::sqrt(x * x + y * y + z * z));
    }
}

// The square root of twice the sum of the squares of six inputs. Each input enters the same way,
// so their order has no effect here, unlike in the stress kernels.
void f_qulex_twoj(float *out, float **in, int n, int)
{
    for (int i = 0; i < n; i++) {
        double s = 0;
        for (int k = 0; k < 6; k++)
            s += double(in[k][i]) * in[k][i];
        out[i] = static_cast<float>(std::sqrt(2.0 * s));
    }
}

// Arguments 0 to 2 take a stress component and the pressure; 3 to 10 take six deviatoric
// components, with the pressure added from 8 up. An unknown argument leaves out untouched.
void f_qulex_brick_stress(float *out, float **in, int n, int arg)
{
    for (int i = 0; i < n; i++) {
        if (arg >= 0 && arg <= 2) {
            // Total from deviatoric: a component of 2 with a pressure of -1 gives 3.
            out[i] = static_cast<float>(double(in[0][i]) - in[1][i]);
            continue;
        }
        bool stored;
        // Only the requirements of arguments 8 to 10 supply a seventh input; reading in[6] for the
        // others would run past the pointer array.
        double p = arg >= 8 ? in[6][i] : 0.0;
        double v = stress_value(in[0][i], in[1][i], in[2][i], in[3][i], in[4][i], in[5][i], p,
                                arg, stored);
        if (stored)
            out[i] = static_cast<float>(v);
    }
}

// Takes total stresses, unlike the brick kernel, and derives pressure and deviatoric part from
// them. Argument 0 gives the pressure and needs only three inputs; 1 to 8 need six.
void f_qulex_shell_stress(float *out, float **in, int n, int arg)
{
    for (int i = 0; i < n; i++) {
        // For total stresses (3, 0, 0) the pressure is -1, and the lines below turn them into (2,
        // -1, -1), whose von Mises stress is 3.
        double p = -(double(in[0][i]) + in[1][i] + in[2][i]) / 3.0;
        if (arg == 0) {
            out[i] = static_cast<float>(p);
            continue;
        }
        if (arg < 1 || arg > 8)
            continue;
        // Overwrites the caller's buffers, so a second call on the same buffers would no longer
        // see total stresses. f_qulex_GetUcdvar reads fresh ones for each request.
        in[0][i] = static_cast<float>(in[0][i] + p);
        in[1][i] = static_cast<float>(in[1][i] + p);
        in[2][i] = static_cast<float>(in[2][i] + p);
        bool stored;
        // The shell arguments run two below those of stress_value: 1 is von Mises (3), 2 the
        // maximum shear (4), 3 to 5 the deviatoric principals (5 to 7) and 6 to 8 the total ones
        // (8 to 10).
        double v = stress_value(in[0][i], in[1][i], in[2][i], in[3][i], in[4][i], in[5][i], p,
                                arg + 2, stored);
        if (stored)
            out[i] = static_cast<float>(v);
    }
}

// Arguments 0 to 5 give one stress component at one surface from three inputs; 6, 7 and 8 give the
// effective stress of the upper surface, the lower surface and the larger of both, from the seven
// inputs of R7.
void f_qulex_shell_resultant(float *out, float **in, int n, int arg)
{
    // Every shell has its value (not only every second one).
    for (int i = 0; i < n; i++) {
        if (arg >= 0 && arg <= 5) {
            double m = in[0][i], nn = in[1][i], t = in[2][i];
            out[i] = static_cast<float>(arg % 2 == 0 ? upper(m, nn, t) : lower(m, nn, t));
            continue;
        }
        if (arg < 6 || arg > 8)
            continue;
        double t = in[6][i];
        auto effective = [&](bool up) {
            double a = up ? upper(in[0][i], in[3][i], t) : lower(in[0][i], in[3][i], t);
            double b = up ? upper(in[1][i], in[4][i], t) : lower(in[1][i], in[4][i], t);
            double c = up ? upper(in[2][i], in[5][i], t) : lower(in[2][i], in[5][i], t);
            // The von Mises stress of a plane stress state with normal stresses a and b and shear
            // c; a = b = 0 leaves sqrt(3) * |c|.
            return std::sqrt(a * a - a * b + b * b + 3.0 * c * c);
        };
        double u = effective(true), l = effective(false);
        double r = arg == 6 ? u : arg == 7 ? l : (l > u ? l : u);
        out[i] = static_cast<float>(r);
    }
}

// Looks in the driver's table of contents, not the virtual one, so f_qulex_NewToc must have stored
// that first. The outputs are reset before anything can fail, and either may be null.
int satisfied(int fileid, const char *name, int dir, std::string *alternative, int *row)
{
    if (alternative)
        alternative->clear();
    if (row)
        *row = -1;
    const DBtoc *toc = fileid >= 0 && fileid < DB_MAX_FILES ? installed[fileid].saved.toc : nullptr;
    if (!toc)
        return db_ReportError("missing table of contents", DBE_INTERNAL, "satisfied");
    const std::vector<qulex_row> &t = f_qulex_VarTable();
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i].dir != dir || !name || t[i].name != name)
            continue;
        // Set before the requirements are tested, so the index is also valid when the row exists
        // but its variables are missing.
        if (row)
            *row = static_cast<int>(i);
        bool met = true;
        for (const std::string &piece : split(t[i].requirement))
            met = met && listed(toc->ucdvar_names, toc->nucdvar, piece.c_str());
        if (!met)
            return 0;
        // Cut to 255 characters. The longest requirement in the table, six shell components, has
        // 107, so no name is lost.
        if (alternative)
            *alternative = t[i].requirement.substr(0, 255);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Slots

namespace {

const char *const dir_paths[11] = {"/",           "/node",         "/brick",
                                   "/shell",      "/brick/hydro",  "/brick/stress",
                                   "/shell/lower", "/shell/middle", "/shell/upper",
                                   "/shell/other", "/other"};

// Copies the names into C memory for a table of contents, which takes the list over. No names give
// a null list with count 0; running out of memory throws.
char **name_list(const std::vector<std::string> &names, int &count)
{
    count = static_cast<int>(names.size());
    if (names.empty())
        return nullptr;
    char **list = static_cast<char **>(calloc(names.size(), sizeof(char *)));
    if (!list)
        throw std::bad_alloc();
    for (size_t i = 0; i < names.size(); i++)
        if (!(list[i] = save_string(names[i].c_str())))
            throw std::bad_alloc();
    return list;
}

// Puts the driver's record back into the open file. The virtual table of contents is freed first,
// because the assignment overwrites the only pointer to it.
int f_qulex_Uninstall(DBfile *file)
{
    if (!file_ok(file, "f_qulex_Uninstall"))
        return -1;
    Installed &in = of(file);
    db_FreeToc(file);
    DBfile saved = in.saved;
    // The driver may have changed its private data since the filter was installed, so the current
    // pointer outlives the restored copy.
    void *driver_data = file->driver_data;
    *file = saved;
    file->driver_data = driver_data;
    // The file owns the driver's table of contents again; clearing this pointer keeps it from
    // having two owners.
    in.saved.toc = nullptr;
    free(in.name);
    in.name = nullptr;
    return DBNewToc(file);
}

// Prints the filter's own line, then lets the driver's describe slot add its own.
int f_qulex_Filters(DBfile *file, FILE *stream)
{
    if (!file_ok(file, "f_qulex_Filters"))
        return -1;
    Installed &in = of(file);
    fprintf(stream, "%s [QULEX filter]\n", in.name ? in.name : "");
    if (!in.saved.ops.describe)
        return db_ReportError(nullptr, DBE_NOTIMP, "f_qulex_Filters");
    return in.saved.ops.describe(file, stream);
}

int f_qulex_close(DBfile *file)
{
    if (!file_ok(file, "f_qulex_close"))
        return -1;
    Installed &in = of(file);
    // The record is cleared before the driver closes the file, so the id can be used for another
    // file afterwards. The name itself is released on every way out.
    char *name = in.name;
    in.name = nullptr;
    std::unique_ptr<char, decltype(&free)> owned(name, free);
    // The driver releases the file with its own table of contents; the
    // virtual one goes first.
    db_FreeToc(file);
    file->toc = in.saved.toc;
    in.saved.toc = nullptr;
    if (!in.saved.ops.close) {
        db_FreeToc(file);
        db_ReportError(nullptr, DBE_NOTIMP, "f_qulex_close");
        return 0;
    }
    return in.saved.ops.close(file);
}

// Builds the listing of the current virtual directory from dirid. The driver's own listing is
// fetched once, at the first call, and kept in the saved record, where satisfied() reads it.
int f_qulex_NewToc(DBfile *file)
{
    static const char fname[] = "f_qulex_NewToc";
    if (!file_ok(file, fname))
        return -1;
    Installed &in = of(file);
    if (!in.saved.toc) {
        if (!in.saved.ops.new_toc)
            return db_ReportError(nullptr, DBE_NOTIMP, fname);
        db_FreeToc(file);
        if (in.saved.ops.new_toc(file) < 0)
            return -1;
        // Moves the table the driver has just built out of the file. The null below matters: the
        // db_FreeToc that follows would otherwise free the saved table.
        in.saved.toc = file->toc;
        file->toc = nullptr;
    }
    db_FreeToc(file);
    DBtoc *toc = db_AllocToc();
    if (!toc)
        return -1;
    file->toc = toc;
    int dir = file->dirid;
    std::vector<std::string> meshes, mats, dirs, vars;
    if (dir == 0) {
        // The meshes and the material shown at the root are fixed names, not checked against the
        // driver's listing.
        meshes = {"beam_mesh", "hex_mesh", "hs_mesh", "mesh1", "shell_mesh"};
        mats = {"mat1"};
        dirs = {"brick", "node", "other", "shell"};
    } else if (dir == 2) {
        dirs = {"hydro", "stress"};
    } else if (dir == 3) {
        dirs = {"lower", "middle", "other", "upper"};
    } else if (dir == 1 || (dir >= 4 && dir <= 9)) {
        for (const qulex_row &r : f_qulex_VarTable())
            if (r.dir == dir && vars.size() < 24 &&
                satisfied(file->fileid, r.name.c_str(), dir, nullptr, nullptr) > 0)
                vars.push_back(r.name);
    } else if (dir == 10) {
        // Lists the stored variables that no row shows directly. A variable used only as one of
        // several inputs still appears here, while one shown under another name, such as
        // dev_stress_xz as tot_stress_zx, does not.
        const DBtoc *under = in.saved.toc;
        for (int i = 0; i < under->nucdvar; i++) {
            const char *n = under->ucdvar_names[i];
            if (!n)
                continue;
            bool shown = false;
            for (const qulex_row &r : f_qulex_VarTable())
                if (r.requirement.find(':') == std::string::npos && r.requirement == n)
                    shown = true;
            if (!shown)
                vars.push_back(n);
        }
    }
    toc->ucdmesh_names = name_list(meshes, toc->nucdmesh);
    toc->mat_names = name_list(mats, toc->nmat);
    toc->dir_names = name_list(dirs, toc->ndir);
    toc->ucdvar_names = name_list(vars, toc->nucdvar);
    return 0;
}

// One path component from one directory id to the next, or -1 when it leads nowhere. "other"
// occurs twice in the moves, so the starting directory decides: 10 from the root, 9 from /shell.
int step(int from, const std::string &piece)
{
    struct Move {
        const char *piece;
        int from, to;
    };
    static const Move moves[] = {
        {"node", 0, 1},  {"brick", 0, 2},  {"shell", 0, 3},  {"other", 0, 10},
        {"other", 3, 9}, {"hydro", 2, 4},  {"stress", 2, 5}, {"lower", 3, 6},
        {"middle", 3, 7}, {"upper", 3, 8},
    };
    if (piece == ".")
        return from;
    // The parent directory; the root is its own parent.
    if (piece == "..")
        return from == 4 || from == 5 ? 2 : (from >= 6 && from <= 9 ? 3 : 0);
    for (const Move &m : moves)
        if (piece == m.piece && from == m.from)
            return m.to;
    return -1;
}

// Resolves the path piece by piece on a local id and stores it only when the whole path is good,
// so a failed call leaves the file where it was. A relative path starts from the current
// directory, and an empty one stays there.
int f_qulex_SetDir(DBfile *file, const char *path)
{
    static const char fname[] = "f_qulex_SetDir";
    if (!file_ok(file, fname))
        return -1;
    std::string p = std::string(path).substr(0, 1023);
    int dir = file->dirid;
    if (!p.empty() && p[0] == '/') {
        dir = 0;
        p.erase(0, 1);
    }
    size_t at = 0;
    // A trailing slash ends the loop without another piece, but a doubled slash yields an empty
    // piece, which step() refuses.
    while (dir >= 0 && at < p.size()) {
        size_t slash = p.find('/', at);
        if (slash == std::string::npos)
            slash = p.size();
        std::string piece = p.substr(at, slash - at);
        at = slash + 1;
        dir = step(dir, piece);
    }
    if (dir < 0)
        return db_ReportError(path, DBE_NOTDIR, fname);
    file->dirid = dir;
    db_FreeToc(file);
    return DBNewToc(file);
}

// The listing belongs to one directory, so it is rebuilt when the id changes and kept otherwise.
int f_qulex_SetDirID(DBfile *file, int id)
{
    if (!file_ok(file, "f_qulex_SetDirID"))
        return -1;
    if (id < 0 || id > 10)
        return db_ReportError(nullptr, DBE_NOTDIR, "f_qulex_SetDirID");
    if (id != file->dirid) {
        file->dirid = id;
        db_FreeToc(file);
        DBNewToc(file);
    }
    return 0;
}

// The caller's buffer must hold DB_PATH_MAX characters.
int f_qulex_GetDir(DBfile *file, char *path)
{
    if (!file_ok(file, "f_qulex_GetDir"))
        return -1;
    if (file->dirid < 0 || file->dirid > 10)
        return db_ReportError("internal directory error", DBE_NOTDIR, "f_qulex_GetDir");
    snprintf(path, DB_PATH_MAX, "%s", dir_paths[file->dirid]);
    return 0;
}

// The stored name a mesh inquiry is asked with.
std::string stored_name(DBfile *file, const char *name)
{
    if (!file->toc)
        DBNewToc(file);
    std::string alt;
    // A derived variable does not exist in the file, so its first input stands in for it:
    // von_mises in /shell/lower becomes low_tot_stress_xx. A name outside the current listing, or
    // one in /other, passes unchanged.
    if (file->toc && listed(file->toc->ucdvar_names, file->toc->nucdvar, name) &&
        satisfied(file->fileid, name, file->dirid, &alt, nullptr) > 0)
        return alt.substr(0, alt.find(':'));
    return name;
}

int f_qulex_InqMeshType(DBfile *file, const char *name)
{
    static const char fname[] = "f_qulex_InqMeshType";
    if (!file_ok(file, fname))
        return -1;
    std::string n = stored_name(file, name);
    auto slot = of(file).saved.ops.inq_meshtype;
    if (!slot)
        return db_ReportError(nullptr, DBE_NOTIMP, fname);
    return slot(file, n.c_str());
}

int f_qulex_InqMeshName(DBfile *file, const char *name, char *meshname)
{
    static const char fname[] = "f_qulex_InqMeshName";
    if (!file_ok(file, fname))
        return -1;
    std::string n = stored_name(file, name);
    auto slot = of(file).saved.ops.inq_meshname;
    if (!slot)
        return db_ReportError(nullptr, DBE_NOTIMP, fname);
    return slot(file, n.c_str(), meshname);
}

// A variable of the file read whole as floats (doubles converted); false
// after the report.
bool read_input(DBfile *file, const std::string &var, int type, int n, std::vector<float> &out)
{
    // Sized before the read, because the data goes straight into this memory when the stored type
    // is already float.
    out.assign(static_cast<size_t>(n), 0.0f);
    if (type == DB_FLOAT)
        return DBReadVar(file, var.c_str(), out.data()) == 0;
    std::vector<double> d(static_cast<size_t>(n));
    if (DBReadVar(file, var.c_str(), d.data()) != 0)
        return false;
    for (int i = 0; i < n; i++)
        out[static_cast<size_t>(i)] = static_cast<float>(d[static_cast<size_t>(i)]);
    return true;
}

// The cycle and time of the file, when it holds them as single numbers.
void read_cycle_and_time(DBfile *file, DBucdvar *uv)
{
    // The type is tested before reading because the value is written straight into an int; a
    // missing or unfit cycle leaves the field as it was.
    if (DBInqVarExists(file, "cycle") && DBGetVarType(file, "cycle") == DB_INTEGER &&
        DBGetVarLength(file, "cycle") == 1)
        DBReadVar(file, "cycle", &uv->cycle);
    if (!DBInqVarExists(file, "dtime") || DBGetVarLength(file, "dtime") != 1)
        return;
    // dtime is accepted as float or double, and time is then derived from it; with any other type
    // both fields keep their values.
    int type = DBGetVarType(file, "dtime");
    if (type == DB_DOUBLE) {
        DBReadVar(file, "dtime", &uv->dtime);
    } else if (type == DB_FLOAT) {
        float t = 0;
        DBReadVar(file, "dtime", &t);
        uv->dtime = t;
    } else {
        return;
    }
    uv->time = static_cast<float>(uv->dtime);
}

typedef void (*Kernel)(float *, float **, int, int);

// Q_NONE and unknown numbers give null, which f_qulex_GetUcdvar reports as an error for a row with
// several inputs.
Kernel kernel_of(int k)
{
    switch (k) {
    case Q_MAGNITUDE: return f_qulex_magnitude;
    case Q_TWOJ: return f_qulex_twoj;
    case Q_BRICK: return f_qulex_brick_stress;
    case Q_SHELL: return f_qulex_shell_stress;
    case Q_RESULTANT: return f_qulex_shell_resultant;
    default: return nullptr;
    }
}

// Takes one of two ways: a stored variable is fetched through the driver's slot and renamed if a
// row shows it, and a derived one is computed from its inputs into a new record. The caller owns
// the result; null follows a failure.
DBucdvar *f_qulex_GetUcdvar(DBfile *file, const char *name)
{
    static const char fname[] = "f_qulex_GetUcdvar";
    if (!file_ok(file, fname))
        return nullptr;
    Installed &in = of(file);
    if (!file->toc)
        DBNewToc(file);
    if (!file->toc || !listed(file->toc->ucdvar_names, file->toc->nucdvar, name)) {
        db_ReportError(name, DBE_NOTFOUND, fname);
        return nullptr;
    }
    std::string alt;
    int row = -1;
    int met = satisfied(file->fileid, name, file->dirid, &alt, &row);
    if (met < 0)
        return nullptr;
    // No row met means a variable of /other, asked for by its own name. A requirement without a
    // colon is a single stored variable, so no kernel is needed.
    if (met == 0 || alt.find(':') == std::string::npos) {
        if (!in.saved.ops.get_ucdvar) {
            db_ReportError(nullptr, DBE_NOTIMP, fname);
            return nullptr;
        }
        DBucdvar *uv = in.saved.ops.get_ucdvar(file, met == 0 ? name : alt.c_str());
        // The driver's record carries the stored name; it is replaced by the one the caller asked
        // for.
        if (uv && met > 0) {
            char *copy = save_string(name);
            if (!copy) {
                DBFreeUcdvar(uv);
                throw std::bad_alloc();
            }
            free(uv->name);
            uv->name = copy;
        }
        return uv;
    }
    const qulex_row &r = f_qulex_VarTable()[static_cast<size_t>(row)];
    Kernel kernel = kernel_of(r.kernel);
    if (!kernel) {
        db_ReportError("no calculation function defined", DBE_INTERNAL, fname);
        return nullptr;
    }
    std::vector<std::string> req = split(alt);
    if (req.size() > 16) {
        db_ReportError("too many dependencies", DBE_INTERNAL, fname);
        return nullptr;
    }
    std::vector<int> types;
    int n = -1;
    // Every input is checked before anything is allocated. All must be float or double arrays of
    // one length, since the kernel runs the same index through each of them.
    for (const std::string &v : req) {
        std::string data = v + "_data";
        int type = DBGetVarType(file, data.c_str());
        if (type != DB_FLOAT && type != DB_DOUBLE) {
            char detail[DB_DETAIL_MAX + 1];
            snprintf(detail, sizeof detail,
                     "expecting a DB_FLOAT (%d) or DB_DOUBLE (%d) type for `%s' (got %d)",
                     DB_FLOAT, DB_DOUBLE, data.c_str(), type);
            db_ReportError(detail, DBE_INTERNAL, fname);
            return nullptr;
        }
        int len = DBGetVarLength(file, data.c_str());
        if (len < 0 || (n >= 0 && len != n)) {
            db_ReportError("mismatched variable sizes", DBE_INTERNAL, fname);
            return nullptr;
        }
        n = len;
        types.push_back(type);
    }
    // The guard frees the half-built record on every early return or throw below, until release()
    // hands it to the caller.
    std::unique_ptr<DBucdvar, decltype(&DBFreeUcdvar)> uv(DBAllocUcdvar(), DBFreeUcdvar);
    if (!uv)
        throw std::bad_alloc();
    uv->id = derived_counter;
    uv->meshid = derived_counter + 1;
    derived_counter += 2;
    if (!(uv->name = save_string(name)))
        throw std::bad_alloc();
    uv->nels = n;
    uv->datatype = DB_FLOAT;
    uv->nvals = 1;
    uv->ndims = 3;
    uv->origin = 0;
    // The variables of /node lie on nodes, those of all other directories on zones.
    uv->centering = r.dir == 1 ? DB_NODECENT : DB_ZONECENT;
    read_cycle_and_time(file, uv.get());
    uv->vals = static_cast<void **>(calloc(1, sizeof(void *)));
    if (!uv->vals)
        throw std::bad_alloc();
    std::vector<std::vector<float>> inputs(req.size());
    std::vector<float *> ptrs;
    for (size_t k = 0; k < req.size(); k++) {
        if (!read_input(file, req[k] + "_data", types[k], n, inputs[k]))
            return nullptr;
        ptrs.push_back(inputs[k].data());
    }
    // Zeroed, so an element the kernel does not store reads as 0. At least one float is asked for,
    // because calloc of zero bytes may return null and would be taken for lack of memory.
    float *out = static_cast<float *>(calloc(static_cast<size_t>(std::max(n, 1)), sizeof(float)));
    if (!out)
        throw std::bad_alloc();
    // Attached before the kernel runs, so the array already belongs to the guarded record.
    uv->vals[0] = out;
    kernel(out, ptrs.data(), n, r.argument);
    return uv.release();
}

}  // namespace

// Installs the filter on an open file: saves the file's record, then replaces its slots. A null or
// empty filter_name gets the default name.
int f_qulex_open(DBfile *file, const char *filter_name)
{
    static const char fname[] = "f_qulex_open";
    if (!file_ok(file, fname))
        return -1;
    const char *name = filter_name && filter_name[0] ? filter_name : "QULEX-FILTER";
    Installed &in = of(file);
    // A second installation would save the filter's own slots as the driver's, and each would then
    // call itself without end.
    if (in.name) {
        char detail[DB_DETAIL_MAX + 1];
        snprintf(detail, sizeof detail, "filter `%s' inserted into database `%s' more than once",
                 name, file->name ? file->name : "");
        return db_ReportError(detail, DBE_NOTIMP, fname);
    }
    if (!(in.name = save_string(name)))
        throw std::bad_alloc();
    // Must come before the slots change below, as this copy is the only way back to the driver's
    // functions.
    in.saved = *file;
    // The driver's table of contents is rebuilt for the saved record by the
    // first listing.
    db_FreeToc(file);
    // The copy above also took the pointer to the table just freed; null makes f_qulex_NewToc
    // fetch a new one.
    in.saved.toc = nullptr;
    file->dirid = 0;
    DBfileOps &o = file->ops;
    // Only slots the driver fills are replaced, so an operation it lacks stays absent. The
    // uninstall slot is set in any case.
    if (o.describe) o.describe = f_qulex_Filters;
    if (o.close) o.close = f_qulex_close;
    if (o.new_toc) o.new_toc = f_qulex_NewToc;
    if (o.set_dir) o.set_dir = f_qulex_SetDir;
    if (o.set_dir_id) o.set_dir_id = f_qulex_SetDirID;
    if (o.get_dir) o.get_dir = f_qulex_GetDir;
    if (o.get_ucdvar) o.get_ucdvar = f_qulex_GetUcdvar;
    if (o.inq_meshtype) o.inq_meshtype = f_qulex_InqMeshType;
    if (o.inq_meshname) o.inq_meshname = f_qulex_InqMeshName;
    o.uninstall = f_qulex_Uninstall;
    DBNewToc(file);
    DBSetDir(file, "/");
    return 0;
}
