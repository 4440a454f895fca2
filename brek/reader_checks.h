/*
 * reader_checks.h -- checks the readers of files and network records share
 * before they hand a record out: the shapes of a zone or face list fit its
 * node list, node numbers name nodes of the mesh, and a path can be read.
 */
#ifndef BREK_READER_CHECKS_H
#define BREK_READER_CHECKS_H

#include "brek/brek_internal.h"

#include <unistd.h>

#include <string>

/* Whether the nshapes groups (count x size nodes each) fit in a node list
 * of lnodelist entries.  When they do not, *why (if given) says so as the
 * file readers do: "group G has C shapes of S" for a negative count or
 * size, else "its shapes need N nodelist entries, lnodelist is L", N being
 * the entries taken up to the first group that overruns the list.  The sum
 * stops at that group: a group takes less than 2^62 entries and the sum
 * before it at most lnodelist, so no count can overflow it. */
inline bool db_ShapesFit(const int *shapecnt, const int *shapesize, int nshapes, int lnodelist,
                         std::string *why = nullptr)
{
    long at = 0;
    for (int i = 0; i < nshapes; i++) {
        if (shapecnt[i] < 0 || shapesize[i] < 0) {
            if (why)
                *why = "group " + std::to_string(i) + " has " + std::to_string(shapecnt[i]) +
                       " shapes of " + std::to_string(shapesize[i]);
            return false;
        }
        long span = static_cast<long>(shapecnt[i]) * shapesize[i];
        if (span > lnodelist - at) {
            if (why)
                *why = "its shapes need " + std::to_string(at + span) +
                       " nodelist entries, lnodelist is " + std::to_string(lnodelist);
            return false;
        }
        at += span;
    }
    return true;
}

/* Whether the counts of the nshapes groups add up to the count of the
 * list (what: "nzones" of a zone list, "nfaces" of a face list), as they
 * must: the walkers of a list go by its groups.  When they do not, *why
 * (if given) says "the shape counts add up to N, nzones is M". */
inline bool db_ShapeCountsAddUp(const int *shapecnt, int nshapes, int count, const char *what,
                                std::string *why = nullptr)
{
    long sum = 0;
    for (int i = 0; i < nshapes; i++)
        sum += shapecnt[i];
    if (sum == count)
        return true;
    if (why)
        *why = "the shape counts add up to " + std::to_string(sum) + ", " + what + " is " +
               std::to_string(count);
    return false;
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
