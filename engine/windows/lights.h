// A window's light sources and the reflectance of its material areas.
#ifndef KVX_ENGINE_WINDOWS_LIGHTS_H
#define KVX_ENGINE_WINDOWS_LIGHTS_H

struct ViewState;
union PlotOptionRecord;

constexpr int MAX_LIGHTS = 8;
constexpr int MATERIAL_AREAS = 16;

struct LightSource {
    int on;
    int type;                   // 1 ambient, 2 directional
    float color[3];
    int eye;                    // direction relative to the viewer; z stored negated
    float position[3];
    float direction[3];
    float exponent;
    float attenuation[2];
    float spread;
};

struct MaterialArea {
    int color;
    float ambient, diffuse, specular;
    int specular_color;
    float specular_exponent, transparency;
};

// Lights and materials.
void ResetLights(ViewState *view);
int SetWindowLights(int slot);
LightSource *GetLightSource(int slot, int n);
int SetWindowLight(int slot, int n, const LightSource *light);
void SetLightState(int slot);
// The lighting elements of one plot, emitted into the open structure.
int SetPlotLighting(int slot, int dimension, int type, const PlotOptionRecord *options);
int SetWindowReflectance(int slot, int model);
int SetMaterialAttrs(int slot, int item, const int *colors, int count, int default_color);
void ShowLightSources();
int CopyLighting(int from, int to);

#endif
