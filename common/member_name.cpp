/*
 * Splits "file:path" names at their first colon, places relative names beside a database, and
 * tests by stat whether a file can be opened.
 */
#include "common/member_name.h"

#include <sys/stat.h>

#include <cstring>

const char *member_colon(const char *name)
{
    const char *colon = name ? std::strchr(name, ':') : nullptr;
    return colon && colon != name && colon[1] != '\0' ? colon : nullptr;
}

bool split_member_name(const char *name, std::string *file, std::string *object)
{
    const char *colon = member_colon(name);
    if (!colon) return false;
    file->assign(name, static_cast<size_t>(colon - name));
    object->assign(colon + 1);
    // "a.dat:mesh" gives a.dat and /mesh; index 0 exists because member_colon refuses a trailing
    // colon.
    if ((*object)[0] != '/') object->insert(0, "/");
    return true;
}

std::string member_beside(const std::string &name, const char *database)
{
    const char *slash = database ? std::strrchr(database, '/') : nullptr;
    if (name.empty() || name[0] == '/' || !slash) return name;
    // For a database /x.db the directory part is empty, and the added slash alone gives "/" and
    // the name.
    return std::string(database, static_cast<size_t>(slash - database)) + "/" + name;
}

bool member_file_openable(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}
