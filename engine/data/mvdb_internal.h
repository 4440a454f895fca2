// Helpers the readers of file objects share: finding the file that holds a
// named object, and naming an object that another one refers to.
#ifndef KVX_ENGINE_DATA_MVDB_INTERNAL_H
#define KVX_ENGINE_DATA_MVDB_INTERNAL_H

#include <string>

#include "brek/brek.h"

// The file to read the path part of name from: the cached or newly opened
// file of a "file:path" name, db for a plain one.  path and filepart are
// the split name.  false with *status 2 when the file cannot be opened, 1
// when the name cannot be split.
bool mvdb_file_for(DBfile *db, const char *name, DBfile *&file, std::string &path,
                   std::string &filepart, int *status);

// The full name of target, which the file gives relative to the directory
// of the object at path (of the file part filepart, empty for none).
std::string mvdb_beside_object(const std::string &filepart, const std::string &path,
                               const std::string &target);

#endif
