/*
 * Brackets a drawing: drawn_begin opens a structure, the caller draws, and drawn_end, given the
 * same id, closes it and copies its elements into vectors that stay valid after drawn_reset.
 */
#include "drawn.h"

#include "tests/ruv/recording_driver.h"

void drawn_begin(int id)
{
    rec::open_ruv();
    POpenStruct(id);
}

std::vector<DrawnElement> drawn_end(int id)
{
    PCloseStruct();
    std::vector<DrawnElement> out;
    for (RuvElement *e = ruv_struct_first(id); e; e = e->next) {
        DrawnElement d{e->type, 0, {}};
        void *data = ruv_element_data(e);
        int dims = 0;
        switch (e->type) {
        case RUV_EL_POLYLINE3:
        case RUV_EL_FILL_AREA3:
            dims = 3;
            [[fallthrough]];
        case RUV_EL_POLYLINE:
        case RUV_EL_FILL_AREA: {
            // Still 0 only when entered at a 2D label; a 3D polyline of 5 points copies 15 floats.
            if (!dims) dims = 2;
            const RuvPointsData *p = static_cast<const RuvPointsData *>(data);
            d.points = p->n;
            d.coords.assign(p->coords, p->coords + dims * p->n);
            break;
        }
        case RUV_EL_DISJOINT_POLYLINE3:
            dims = 3;
            [[fallthrough]];
        case RUV_EL_DISJOINT_POLYLINE: {
            if (!dims) dims = 2;
            const RuvDisjointData *p = static_cast<const RuvDisjointData *>(data);
            // Two ends per segment: 3 segments give 6 points, 12 floats in 2D.
            d.points = 2 * p->segments;
            d.coords.assign(p->coords, p->coords + dims * d.points);
            break;
        }
        // Other types stay listed with 0 points, keeping the store's order.
        default:
            break;
        }
        out.push_back(d);
    }
    return out;
}

void drawn_reset() { ruv_reset(); }
