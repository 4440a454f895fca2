// A material list of materials 1, 2 and 3 made zone by zone, as the test
// files' writers make theirs: a zone whose samples all lie in one
// material is clean, any other is mixed of the materials its samples hold,
// each by its share of them.
#ifndef KVX_TESTS_SUPPORT_MATERIAL_LIST_H
#define KVX_TESTS_SUPPORT_MATERIAL_LIST_H

#include <vector>

#include "brek/brek.h"

struct MaterialList {
    std::vector<int> matlist, mix_next, mix_mat, mix_zone;
    std::vector<float> mix_vf;

    // The next zone, from its samples of materials 1..3 out of total.
    void add(const int count[3], int total)
    {
        const int zone = static_cast<int>(matlist.size());
        for (int m = 0; m < 3; m++)
            if (count[m] == total) {
                matlist.push_back(m + 1);
                return;
            }
        matlist.push_back(-static_cast<int>(mix_mat.size()) - 1);
        bool first = true;
        for (int m = 0; m < 3; m++) {
            if (!count[m])
                continue;
            if (!first)
                mix_next.back() = static_cast<int>(mix_mat.size()) + 1;  // entries count from 1
            first = false;
            mix_mat.push_back(m + 1);
            mix_vf.push_back(static_cast<float>(count[m]) / static_cast<float>(total));
            mix_next.push_back(0);
            mix_zone.push_back(zone);
        }
    }

    // The list into f as name, on mesh of zone dimensions zdims;
    // DBPutMaterial's result.
    int put(DBfile *f, const char *name, const char *mesh, const int *zdims, int ndims) const
    {
        static const int matnos[3] = {1, 2, 3};
        return DBPutMaterial(f, name, mesh, 3, matnos, matlist.data(), zdims, ndims, mix_next.data(), mix_mat.data(),
                             mix_zone.data(), mix_vf.data(), static_cast<int>(mix_vf.size()), DB_FLOAT, nullptr);
    }
};

#endif
