// Whether the windows composite through OpenGL: only where it runs on a GPU.
#include "platform/linux/hardware_gl.hpp"

#include <gtest/gtest.h>

#include "support/test_env.hpp"

namespace brivet {
namespace {

namespace fs = std::filesystem;
using platform::RenderNodeReport;
using testing::ScratchDir;

TEST(HardwareGl, TheRendererStringTellsAGpuFromSoftware) {
    const struct {
        const char* renderer;
        bool hardware;
    } cases[] = {
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", true},  // LLVM, but a GPU
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", true},
        {"virgl (AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0))", true},  // virtual, with 3D
        {"SVGA3D; build: RELEASE; LLVM;", true},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false},
        {"softpipe", false},
        {"Software Rasterizer", false},
        {"Mesa DRI swrast", false},
        {"Google SwiftShader", false},
        {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", false},
        {"LLVMPIPE (LLVM 15.0.6, 128 bits)", false},
        {"", false},  // no context could be made
    };
    for (const auto& c : cases) EXPECT_EQ(platform::renderer_is_hardware(c.renderer), c.hardware) << c.renderer;
}

TEST(HardwareGl, ANodeCountsOnlyWhenItOpensAndDrawsOnAGpu) {
    const std::string gpu = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";
    const std::string cpu = "llvmpipe (LLVM 15.0.6, 256 bits)";
    const struct {
        const char* name;
        std::vector<RenderNodeReport> nodes;
        bool hardware;
    } cases[] = {
        {"no render node", {}, false},
        {"a node the user may not open", {{"/dev/dri/renderD128", false, ""}}, false},
        {"a node that does not open cannot count, whatever was read", {{"/dev/dri/renderD128", false, gpu}}, false},
        {"a virtual GPU without 3D", {{"/dev/dri/renderD128", true, cpu}}, false},
        {"a node without a context", {{"/dev/dri/renderD128", true, ""}}, false},
        {"a GPU", {{"/dev/dri/renderD128", true, gpu}}, true},
        {"a GPU beside nodes that are of no use",
         {{"/dev/dri/renderD128", false, ""}, {"/dev/dri/renderD129", true, cpu}, {"/dev/dri/renderD130", true, gpu}},
         true},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::hardware_gl(c.nodes), c.hardware) << c.name;
}

TEST(HardwareGl, RenderNodesAreListedInNameOrder) {
    ScratchDir dir;
    for (const char* name : {"renderD129", "card0", "renderD128", "by-path"}) testing::spit(dir / name, "");
    EXPECT_EQ(platform::render_nodes(dir.path()), (std::vector<fs::path>{dir / "renderD128", dir / "renderD129"}));
    EXPECT_TRUE(platform::render_nodes(dir / "absent").empty());
}

// The probe itself, on this machine: a node that does not open, and one that
// opens but is no GPU (the null device, on which Mesa draws in software, as
// it does behind a virtual GPU without 3D).
TEST(HardwareGl, ProbingNodesThatAreOfNoUseFindsNoHardware) {
    ScratchDir dir;
    fs::create_directory(dir / "renderD128");  // opens for writing for no one, not even root
    fs::create_symlink("/dev/null", dir / "renderD129");

    const RenderNodeReport closed = platform::probe_render_node(dir / "renderD128");
    EXPECT_FALSE(closed.opens);
    EXPECT_EQ(closed.renderer, "");
    const RenderNodeReport no_gpu = platform::probe_render_node(dir / "renderD129");
    EXPECT_TRUE(no_gpu.opens);
    // Mesa made a context on it: the probe really read a renderer, a software one.
    EXPECT_NE(no_gpu.renderer, "");
    EXPECT_FALSE(platform::renderer_is_hardware(no_gpu.renderer)) << no_gpu.renderer;

    EXPECT_FALSE(platform::hardware_gl_present(dir.path()));
}

TEST(HardwareGl, ACheckThatDoesNotAnswerInTimeMeansNoHardware) {
    std::promise<bool> hangs;
    EXPECT_FALSE(platform::hardware_gl_answer(hangs.get_future().share(), std::chrono::milliseconds(0)));
    for (const bool found : {true, false}) {
        std::promise<bool> answered;
        answered.set_value(found);
        EXPECT_EQ(platform::hardware_gl_answer(answered.get_future().share(), std::chrono::milliseconds(0)), found);
    }
}

TEST(HardwareGl, ThisMachineWithoutAGpuHasNoHardwareGl) {
    if (!platform::render_nodes("/dev/dri").empty()) {
        GTEST_SKIP() << "this machine has render nodes: whether they draw in hardware depends on its GPU";
    }
    EXPECT_FALSE(platform::windows_use_hardware_gl());
}

}  // namespace
}  // namespace brivet
