// The species selection window: for each engine window, the materials of
// the data that carry species, with a selected flag per material and per
// species, sent as "matspecies".
#ifndef KVX_GUI_SPECIES_SELECT_H
#define KVX_GUI_SPECIES_SELECT_H

#include <string>
#include <vector>

struct SpeciesSelection {
    std::vector<int> species_counts;   // per material
    std::vector<int> numbers;          // the material's number in the data
    std::vector<unsigned char> materials;               // selected materials
    std::vector<std::vector<unsigned char>> species;    // per material, selected species
    int count() const { return static_cast<int>(numbers.size()); }
    bool operator==(const SpeciesSelection &o) const;
};

// Every material and species selected.
SpeciesSelection species_all(int count, const int *species_counts, const int *numbers);
// The command line, or "" with a message when the selection cannot be
// sent.  Several materials with species left out are sent as "all" after
// the message; one material with no species selected is refused.
std::string species_command(const SpeciesSelection &s, std::string *message);

SpeciesSelection &spec_current();
bool spec_window_built();
void spec_reset_window();

void specInit();
void specReadConfig();
void specWriteConfig();
void specShow();
void specApply();
void specSendCommand();
void specSetSpecies(int count, const int *species, const int *numbers);
void specSetSelectedMaterials(int count, const unsigned char *flags);
int specGetCount();
void specSetAttributes(void *record);
void *specNewAttributes();
void *specCopyAttributes(const void *record);
void specFreeAttributes(void *record);

#endif
