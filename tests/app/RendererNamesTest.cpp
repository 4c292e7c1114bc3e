/*
 * Checks isSoftwareRenderer against renderer strings as graphics drivers report them, from
 * software rasterizers to hardware GPUs.
 */
#include "app/RendererNames.h"

#include <gtest/gtest.h>

using namespace vorpin;

TEST(RendererNames, SoftwareRenderersAreTold) {
    struct Case {
        const char* renderer;
        bool software;
    };
    // Empty and blank names count as software, while names that merely mention LLVM, like the
    // Radeon line, or wrap another GPU, like virgl, count as hardware.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"Google SwiftShader", true},
        {"Microsoft Basic Render Driver", true},
        {"Apple Software Renderer", true},
        {"", true},
        {"  ", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"Apple M1", false},
        {"virgl (Intel(R) Xe Graphics)", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSoftwareRenderer(c.renderer), c.software) << c.renderer;
}
