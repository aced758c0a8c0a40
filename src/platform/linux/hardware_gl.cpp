/*
 * Decides whether OpenGL runs on a GPU by probing each render node in /dev/dri: the node is opened
 * read-write, wrapped in a GBM device and an EGL display, and given a surfaceless OpenGL ES 2
 * context whose GL_RENDERER is matched against software rasterizers. hardware_gl_check runs the
 * probe once per process on a detached thread and shares the answer through a static
 * shared_future; windows_use_hardware_gl waits at most five seconds for it and keeps what it got.
 */
#include "platform/linux/hardware_gl.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <fcntl.h>
#include <gbm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/named_thread.hpp"
#include "base/unique_fd.hpp"

namespace brivet::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTarget = "brivet";
constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
using GlGetString = const unsigned char* (*)(unsigned);

struct GbmDeviceRelease {
    void operator()(gbm_device* d) const { gbm_device_destroy(d); }
};
using GbmDevice = std::unique_ptr<gbm_device, GbmDeviceRelease>;

// An initialised EGL display, terminated when it goes.
class EglDisplay {
public:
    explicit EglDisplay(EGLDisplay d) : d_(d) {}
    EglDisplay(const EglDisplay&) = delete;
    EglDisplay& operator=(const EglDisplay&) = delete;
    ~EglDisplay() {
        if (d_ != EGL_NO_DISPLAY) eglTerminate(d_);
    }
    EGLDisplay get() const { return d_; }

private:
    EGLDisplay d_;
};

// A context on a display, current on this thread while it lives.
class CurrentContext {
public:
    CurrentContext(EGLDisplay d, EGLContext c) : d_(d), c_(c) {}
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;
    // Unbinds the context before destroying it, then drops this thread's EGL state; in renderer_on
    // this runs before the display's eglTerminate, being declared after it.
    ~CurrentContext() {
        eglMakeCurrent(d_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(d_, c_);
        eglReleaseThread();
    }
    bool make_current() const { return eglMakeCurrent(d_, EGL_NO_SURFACE, EGL_NO_SURFACE, c_) == EGL_TRUE; }

private:
    EGLDisplay d_;
    EGLContext c_;
};

// The renderer of an OpenGL ES context made on the node's GBM device; empty
// when one cannot be made.
std::string renderer_on(int fd) {
    // Declared first so it goes last: locals are destroyed in reverse, so context and display are
    // gone before the GBM device under them.
    const GbmDevice gbm(gbm_create_device(fd));
    if (!gbm) return {};
    const EglDisplay display(eglGetPlatformDisplay(EGL_PLATFORM_GBM_KHR, gbm.get(), nullptr));
    if (display.get() == EGL_NO_DISPLAY) return {};
    EGLint major = 0, minor = 0;
    if (eglInitialize(display.get(), &major, &minor) != EGL_TRUE) return {};
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) return {};
    const std::array<EGLint, 3> want{EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // One config suffices, as only the renderer's name is read; a display with no OpenGL ES 2
    // config yields an empty renderer.
    if (eglChooseConfig(display.get(), want.data(), &config, 1, &configs) != EGL_TRUE || configs < 1) return {};
    const std::array<EGLint, 3> version{EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE};
    EGLContext made = eglCreateContext(display.get(), config, EGL_NO_CONTEXT, version.data());
    if (made == EGL_NO_CONTEXT) return {};
    const CurrentContext context(display.get(), made);
    // No surface: the renderer's name needs none.
    if (!context.make_current()) return {};
    // Looked up through eglGetProcAddress and called only after make_current succeeded, since
    // glGetString reads the current context.
    const auto get_string = reinterpret_cast<GlGetString>(eglGetProcAddress("glGetString"));
    if (get_string == nullptr) return {};
    const unsigned char* name = get_string(kGlRenderer);
    return name == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(name));
}

}  // namespace

bool renderer_is_hardware(std::string_view renderer) {
    if (renderer.empty()) return false;
    // Lowercased substring match: "Software Rasterizer" holds "software", and a layered renderer
    // mentioning llvmpipe fails too; a name with none of the five words counts as a GPU.
    const std::string name = ascii_lower(renderer);
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software", "swiftshader"}) {
        if (name.find(software) != std::string::npos) return false;
    }
    return true;
}

bool hardware_gl(std::span<const RenderNodeReport> nodes) {
    return std::any_of(nodes.begin(), nodes.end(),
                       [](const RenderNodeReport& n) { return n.opens && renderer_is_hardware(n.renderer); });
}

std::vector<fs::path> render_nodes(const fs::path& dir) {
    std::vector<fs::path> nodes;
    std::error_code ec;
    // The error_code form gives an empty list for a missing or unreadable `dir`; the sort fixes an
    // order the directory does not promise.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().filename().string().starts_with("renderD")) nodes.push_back(entry.path());
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

RenderNodeReport probe_render_node(const fs::path& node) {
    RenderNodeReport report{node, false, {}};
    // A node that refuses logs errno's message and reports opens false with an empty renderer.
    const UniqueFd fd(::open(node.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd) {
        log::info(kTarget, "OpenGL: {} does not open: {}", node.string(), std::generic_category().message(errno));
        return report;
    }
    report.opens = true;
    report.renderer = renderer_on(fd.get());
    return report;
}

bool hardware_gl_present(const fs::path& dir) {
    std::vector<RenderNodeReport> reports;
    for (const auto& node : render_nodes(dir)) reports.push_back(probe_render_node(node));
    const bool hardware = hardware_gl(reports);
    for (const auto& r : reports) {
        if (!r.opens) continue;
        log::info(kTarget, "OpenGL on {}: {}", r.node.string(),
                  r.renderer.empty() ? std::string("no context") : r.renderer);
    }
    if (hardware) {
        log::info(kTarget, "hardware OpenGL found: the windows composite their pages on the GPU");
    } else {
        log::info(kTarget, "no hardware OpenGL ({} render node(s)): the windows draw without compositing",
                  reports.size());
    }
    return hardware;
}

std::shared_future<bool> hardware_gl_check() {
    // A function-local static is initialised once even under concurrent first calls. The promise
    // sits in a shared_ptr so the detached thread keeps it alive; with no thread to start, the
    // probe runs here so the future still gets a value.
    static const std::shared_future<bool> answer = [] {
        auto promise = std::make_shared<std::promise<bool>>();
        std::shared_future<bool> shared = promise->get_future().share();
        try {
            start_named_thread("gl-check", [promise] { promise->set_value(hardware_gl_present("/dev/dri")); }).detach();
        } catch (const std::system_error&) {
            // No thread to spare: judge on this one.
            promise->set_value(hardware_gl_present("/dev/dri"));
        }
        return shared;
    }();
    return answer;
}

bool hardware_gl_answer(const std::shared_future<bool>& check, std::chrono::milliseconds bound) {
    // On timeout the probe keeps running on its thread; only this caller gives up and reports no
    // hardware.
    if (check.wait_for(bound) == std::future_status::ready) return check.get();
    log::warn(kTarget, "OpenGL: no answer from the GPU's driver within {} ms; the windows draw without compositing",
              bound.count());
    return false;
}

bool windows_use_hardware_gl() {
    // The first caller waits up to five seconds; every later call returns that same value, even if
    // the probe answers afterwards.
    static const bool hardware = hardware_gl_answer(hardware_gl_check(), std::chrono::seconds(5));
    return hardware;
}

}  // namespace brivet::platform
