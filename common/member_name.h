// Members of multi-block objects that lie in another file.  A member name
// "file:path" reads the object path of that file; a relative file lies
// beside the database that names it.  The engine and the front end read
// such names from data files and follow this one rule.
#ifndef KVX_COMMON_MEMBER_NAME_H
#define KVX_COMMON_MEMBER_NAME_H

#include <string>

// The ':' that makes name a "file:path" member name (its first ':', when
// that is neither the name's first nor its last character), else null.
const char *member_colon(const char *name);

// Splits a "file:path" member name into its file and its object path
// (with a leading '/'); false, and nothing changed, for any other name.
bool split_member_name(const char *name, std::string *file, std::string *object);

// A name taken beside a database: a relative name is put into the
// directory of the database's path when that path has one.
std::string member_beside(const std::string &name, const char *database);

// Whether a member's file may be opened.  Its name comes from a data file,
// so only a regular file that holds something is: no directory, device or
// pipe, and none of the empty-looking files of /proc, whose reads may
// block (an empty file holds no object either).
bool member_file_openable(const std::string &path);

#endif
