#pragma once

#include <QByteArrayView>

namespace vorpin {

// True for the OpenGL renderers that rasterize on the CPU (Mesa's llvmpipe and softpipe,
// SwiftShader, the Windows and macOS fallbacks). An empty name means no usable OpenGL.
bool isSoftwareRenderer(QByteArrayView glRenderer);

} // namespace vorpin
