/*
 * Decides whether an OpenGL renderer name is a software one, by matching it case-insensitively
 * against a fixed list of name fragments.
 */
#include "app/RendererNames.h"

#include <QByteArray>

namespace vorpin {

bool isSoftwareRenderer(QByteArrayView glRenderer) {
    static constexpr const char* SOFTWARE_RENDERERS[] = {
        "llvmpipe",
        "softpipe",
        "swrast",
        "software rasterizer",
        "swiftshader",
        "microsoft basic render",
        "apple software renderer",
    };
    // Trimming and lowercasing let "  LLVMpipe (LLVM) " match "llvmpipe". A name that is empty
    // after trimming counts as software.
    const QByteArray name = glRenderer.toByteArray().trimmed().toLower();
    if (name.isEmpty())
        return true;
    for (const char* software : SOFTWARE_RENDERERS) {
        if (name.contains(software))
            return true;
    }
    return false;
}

} // namespace vorpin
