/*
 * Serves a DBfile from memory, so the Brek core can be tested without a file on disk. A test fills
 * a FakeDriver with directories, entries and variables and wraps it with fake_file, whose
 * operation table leads the core's calls to the functions here. They find the driver again through
 * driver_data, resolve variable names against its current directory, and several add a line to its
 * log. Data handed out is a heap copy, so freeing it leaves the driver as it was.
 */
#include "fake_driver.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

std::string traced(const std::function<void()> &fn)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "(no pipe)";
    // fn runs to its end before the pipe is read, so its trace must fit in the pipe's buffer; a
    // larger one would block the writer.
    DBApiTraceFd = fds[1];
    fn();
    DBApiTraceFd = 0;
    // While the write end is open, read waits for more instead of returning 0, and the loop would
    // not end.
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, n);
    close(fds[0]);
    return out;
}

std::string golden(const char *name)
{
    std::ifstream in(std::string(KVX_SOURCE_DIR) + "/tests/brek/golden/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void FakeDriver::add_dir(const std::string &path)
{
    dirs[path];
}

// list and count must be a matching pair of DBtoc, since fake_new_toc grows the one by the other.
// An unknown directory is created.
void FakeDriver::add(const std::string &dir, const std::string &name, char **DBtoc::*list,
                     int DBtoc::*count)
{
    dirs[dir].push_back(FakeEntry{name, list, count});
}

// path must be absolute, because lookups go through absolute(). A second call for it replaces the
// variable.
void FakeDriver::set_var(const std::string &path, int type, const std::string &bytes,
                         int length)
{
    vars[path] = FakeVar{type, bytes, length};
}

std::string FakeDriver::absolute(const std::string &name) const
{
    if (!name.empty() && name[0] == '/')
        return name;
    // The root is a case of its own, so that x becomes /x and not //x; in /a it becomes /a/x. Dots
    // are not resolved.
    return cwd == "/" ? "/" + name : cwd + "/" + name;
}

FakeDriver *fake_driver_of(DBfile *dbfile)
{
    return static_cast<FakeDriver *>(dbfile->driver_data);
}

namespace {

// Null for an unknown name, without a report: the existence inquiry stays silent, and the other
// callers report under their own names.
const FakeVar *find_var(DBfile *f, const char *name)
{
    FakeDriver *d = fake_driver_of(f);
    auto it = d->vars.find(d->absolute(name));
    return it == d->vars.end() ? nullptr : &it->second;
}

int fake_close(DBfile *f)
{
    FakeDriver *d = fake_driver_of(f);
    d->closes++;
    d->log.push_back("close");
    return db_FreeFile(f);
}

int fake_get_dir(DBfile *f, char *path)
{
    snprintf(path, DB_PATH_MAX, "%s", fake_driver_of(f)->cwd.c_str());
    return 0;
}

int fake_set_dir(DBfile *f, const char *path)
{
    FakeDriver *d = fake_driver_of(f);
    d->log.push_back(std::string("set_dir ") + path);
    std::string p = d->absolute(path);
    // /a/ becomes /a, the form of the keys in dirs; the size test keeps the root's own slash.
    if (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (!d->dirs.count(p))
        return db_ReportError(path, DBE_NOTDIR, "db_fake_SetDir");
    d->cwd = p;
    return 0;
}

int fake_new_toc(DBfile *f)
{
    FakeDriver *d = fake_driver_of(f);
    d->log.push_back("new_toc " + d->cwd);
    db_FreeToc(f);
    DBtoc *toc = db_AllocToc();
    for (const FakeEntry &e : d->dirs[d->cwd]) {
        // References to the list and count this entry names, so one loop fills lists of different
        // kinds.
        char **&list = toc->*e.list;
        int &n = toc->*e.count;
        list = static_cast<char **>(realloc(list, (n + 1) * sizeof(char *)));
        list[n++] = save_string(e.name.c_str());
    }
    f->toc = toc;
    return 0;
}

int fake_inq_var_exists(DBfile *f, const char *name)
{
    return find_var(f, name) ? 1 : 0;
}

int fake_get_var_type(DBfile *f, const char *name)
{
    const FakeVar *v = find_var(f, name);
    return v ? v->type : db_ReportError(name, DBE_NOTFOUND, "db_fake_GetVarType");
}

int fake_get_var_length(DBfile *f, const char *name)
{
    const FakeVar *v = find_var(f, name);
    return v ? v->length : db_ReportError(name, DBE_NOTFOUND, "db_fake_GetVarLength");
}

void *fake_get_var(DBfile *f, const char *name)
{
    const FakeVar *v = find_var(f, name);
    if (!v) {
        db_ReportError(name, DBE_NOTFOUND, "db_fake_GetVar");
        return nullptr;
    }
    // The extra byte keeps the size above zero: malloc(0) may give null, which here means failure.
    void *data = malloc(v->bytes.size() + 1);
    memcpy(data, v->bytes.data(), v->bytes.size());
    return data;
}

DBquadmesh *fake_get_quadmesh(DBfile *f, const char *name)
{
    FakeDriver *d = fake_driver_of(f);
    d->log.push_back(std::string("get_quadmesh ") + name + " in " + d->cwd);
    if (d->get_quadmesh)
        return d->get_quadmesh(f, name);
    DBquadmesh *qm = DBAllocQuadmesh();
    qm->name = save_string(name);
    qm->ndims = 2;
    qm->dims[0] = 4;
    qm->dims[1] = 5;
    qm->dims[2] = 1;
    return qm;
}

DBcompoundarray *fake_get_compoundarray(DBfile *f, const char *name)
{
    fake_driver_of(f)->log.push_back(std::string("get_compoundarray ") + name);
    // arr is the one name known: a has 2 values and b has 3, hence nvalues 5.
    if (strcmp(name, "arr") != 0) {
        db_ReportError(name, DBE_NOTFOUND, "db_fake_GetCompoundarray");
        return nullptr;
    }
    DBcompoundarray *ca = DBAllocCompoundarray();
    ca->name = save_string(name);
    ca->nelems = 2;
    ca->elemnames = static_cast<char **>(calloc(2, sizeof(char *)));
    ca->elemnames[0] = save_string("a");
    ca->elemnames[1] = save_string("b");
    ca->elemlengths = static_cast<int *>(calloc(2, sizeof(int)));
    ca->elemlengths[0] = 2;
    ca->elemlengths[1] = 3;
    ca->nvalues = 5;
    ca->datatype = DB_DOUBLE;
    ca->values = calloc(5, sizeof(double));
    return ca;
}

int fake_get_component_names(DBfile *f, const char *obj, char ***names, char ***values)
{
    fake_driver_of(f)->log.push_back(std::string("get_component_names ") + obj);
    *names = static_cast<char **>(calloc(1, sizeof(char *)));
    *values = static_cast<char **>(calloc(1, sizeof(char *)));
    (*names)[0] = save_string("cycle");
    (*values)[0] = save_string("'<i>3'");
    return 1;
}

}  // namespace

DBfile *fake_file(FakeDriver *driver, const char *name)
{
    // calloc leaves the operations not set below null. The driver is borrowed and must outlive the
    // file, as fake_close still writes to it.
    DBfile *f = static_cast<DBfile *>(calloc(1, sizeof(DBfile)));
    f->name = save_string(name);
    f->type = DB_DEBUG;
    f->fileid = -1;
    f->driver_data = driver;
    f->ops.close = fake_close;
    f->ops.get_dir = fake_get_dir;
    f->ops.set_dir = fake_set_dir;
    f->ops.new_toc = fake_new_toc;
    f->ops.inq_var_exists = fake_inq_var_exists;
    f->ops.get_var_type = fake_get_var_type;
    f->ops.get_var_length = fake_get_var_length;
    f->ops.get_var = fake_get_var;
    f->ops.get_quadmesh = fake_get_quadmesh;
    f->ops.get_compoundarray = fake_get_compoundarray;
    f->ops.get_component_names = fake_get_component_names;
    return f;
}
