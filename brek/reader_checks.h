/*
 * reader_checks.h -- checks the readers of files and network records share
 * before they hand a record out: the shapes of a zone or face list fit its
 * node list, node numbers name nodes of the mesh, and a path can be read.
 */
#ifndef BREK_READER_CHECKS_H
#define BREK_READER_CHECKS_H

#include "brek/brek_internal.h"

#include <unistd.h>

/* The nshapes groups (count x size nodes each, none negative) fit in a node
 * list of lnodelist entries. */
inline bool db_ShapesFit(const int *shapecnt, const int *shapesize, int nshapes, int lnodelist)
{
    long need = 0;
    for (int i = 0; i < nshapes; i++) {
        if (shapecnt[i] < 0 || shapesize[i] < 0)
            return false;
        need += static_cast<long>(shapecnt[i]) * shapesize[i];
    }
    return need <= lnodelist;
}

/* Every one of the n node numbers (counted from origin) names one of the
 * nnodes nodes. */
inline bool db_NodesInside(const int *nodes, int n, int origin, int nnodes)
{
    for (int i = 0; i < n; i++)
        if (static_cast<long>(nodes[i]) - origin < 0 || static_cast<long>(nodes[i]) - origin >= nnodes)
            return false;
    return true;
}

/* The first checks of a read-only driver's open: the path exists (else
 * error 3 with the path) and can be read (else error 3, "not readable"),
 * reported under fname. */
inline bool db_PathReadable(const char *name, const char *fname)
{
    if (access(name, F_OK) != 0) {
        db_ReportError(db_DetailOf(name), DBE_NOFILE, fname);
        return false;
    }
    if (access(name, R_OK) != 0) {
        db_ReportError("not readable", DBE_NOFILE, fname);
        return false;
    }
    return true;
}

#endif /* BREK_READER_CHECKS_H */
