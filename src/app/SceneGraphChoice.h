#pragma once

#include <QByteArray>

namespace vorpin {

// The name OpenGL gives its renderer, read through a context sharing the application's global
// one; empty when no context can be made current. Needs the QApplication.
QByteArray openGlRendererName();

// Without a GPU every frame of the window composited through OpenGL costs 10-40 ms of the GUI
// thread, which is what users feel in drags and pay in CPU; Qt Quick's software renderer draws
// the same frame for a fraction of that. Picks it when the renderer is a software one, unless
// QT_QUICK_BACKEND chooses. Call after the QApplication exists and before the first web profile.
void chooseSceneGraph();

} // namespace vorpin
