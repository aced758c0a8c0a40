// Whether OpenGL runs on a GPU here. WebKit composites its pages with OpenGL:
// on a GPU that is the cheapest way to draw, but where OpenGL runs on the CPU
// (Mesa's llvmpipe) every frame is composited whole in software, far dearer
// than drawing the pages without compositing. A render node's name alone does
// not tell: the user may not be allowed to open it, and a virtual GPU without
// 3D has one too, with OpenGL in software behind it. So a context is made on
// each node and asked which renderer it runs on.
#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brivet::platform {

// What one render node showed.
struct RenderNodeReport {
    std::filesystem::path node;
    // The node opens for reading and writing, as drawing on it needs.
    bool opens = false;
    // GL_RENDERER of an OpenGL ES context made on the node; empty when none
    // could be made (or the node did not open).
    std::string renderer;
};

// Whether a renderer string names a GPU: false for the software renderers
// (llvmpipe, softpipe, swrast, "Software Rasterizer", SwiftShader), also
// behind a layer such as zink, and for an empty string.
bool renderer_is_hardware(std::string_view renderer);

// The judgement: some node opens and its renderer is a GPU.
bool hardware_gl(std::span<const RenderNodeReport> nodes);

// The render nodes ("renderD*") in `dir`, in name order.
std::vector<std::filesystem::path> render_nodes(const std::filesystem::path& dir);

// Opens the node and reads the renderer of a context made on it through EGL
// on a GBM device of the node.
RenderNodeReport probe_render_node(const std::filesystem::path& node);

// Probes every render node in `dir`, logs what it found and answers the
// judgement.
bool hardware_gl_present(const std::filesystem::path& dir);

// The judgement for /dev/dri, made once per process on a thread of its own:
// the first call starts it, and every caller shares its answer. Starting it
// early keeps the GPU driver's loading off the way of the first window.
std::shared_future<bool> hardware_gl_check();

// The check's answer, or no hardware when it has not answered within `bound`:
// a driver that hangs must not keep the windows from showing.
bool hardware_gl_answer(const std::shared_future<bool>& check, std::chrono::milliseconds bound);

// What the windows go by, decided once: the answer of hardware_gl_check()
// within a few seconds.
bool windows_use_hardware_gl();

}  // namespace brivet::platform
