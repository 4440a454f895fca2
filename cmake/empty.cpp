// Placeholder translation unit for a layer library that has no modules yet.
namespace { [[maybe_unused]] const int kvx_empty_layer = 0; }
