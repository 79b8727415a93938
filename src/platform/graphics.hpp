#pragma once

#include <filesystem>

namespace quelto_app_lib::platform {

// Whether the machine has a GPU that renders: a DRM render node under `dri`.
// Without one, OpenGL is a software rasteriser.
bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

}  // namespace quelto_app_lib::platform
