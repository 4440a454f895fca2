// The selected materials and the volume fractions of a zone as its
// material-list entry gives them, shared by the 2-D and 3-D working-fraction
// tables.
#ifndef KVX_PLOTS_MIR_ENTRY_H
#define KVX_PLOTS_MIR_ENTRY_H

// The non-zero materials of a selection, in its order and ended by 0, in
// memory from plots_alloc; *n is set to their count.
int *mir_selected_materials(const int *sel, int nsel, int *n);

// Stores the fractions of the selected materials mats[0..n) in a zone whose
// material-list entry is e at f[0], f[stride], ...; returns their sum and
// sets *count to the materials present.  A mixed entry (e < 0) is read
// through the mix chains when chains is set; a material found in the chain
// counts as present, whatever its fraction.
double mir_entry_fractions(int e, const int *mats, int n, bool chains, const int *mix_mat,
                           const int *mix_next, const float *mix_vf, int mixlen, float *f,
                           long stride, int *count);

#endif
