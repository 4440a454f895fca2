// One off-screen picture of the engine's window 1: Ruv open, the display
// library initialised, workstation 1 drawn by the off-screen driver, and
// the window's frame posted on it.
#ifndef KVX_TESTS_PLOTS_DRAW_SCENE_H
#define KVX_TESTS_PLOTS_DRAW_SCENE_H

#include <string>

namespace scene {

constexpr int WIDTH = 400, HEIGHT = 400;

// Opens everything once; later calls only clear window 1.
void start();
// Window 1 empty, rank 2, its options reset, the file opened (a sample by
// name), then the directory entered when dir is given.
bool open_sample(const std::string &file, const char *dir = nullptr);
// KVX_BINARY_DIR/samples/file.
std::string sample(const std::string &file);
// Plots named by keyword with the variable set in the window's options;
// 0 or -1.
int plot_pc(const char *var, int zonal, int lit);
int plot_mesh(const char *mesh);
// Redraws workstation 1 and saves it as stem.ppm; 0 or the writer's code.
int save(const std::string &stem);

}  // namespace scene

#endif
