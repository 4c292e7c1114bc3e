/*
 * Probes the OpenGL renderer once at start-up and switches Qt Quick to its software scene graph
 * when that renderer draws on the CPU. openGlRendererName makes a throwaway context on an
 * offscreen surface, and chooseSceneGraph passes the name it returns to isSoftwareRenderer.
 */
#include "app/SceneGraphChoice.h"

#include "app/RendererNames.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QtGlobal>

namespace vorpin {

QByteArray openGlRendererName() {
    QOpenGLContext context;
    context.setShareContext(QOpenGLContext::globalShareContext());
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return {};
    // glGetString may return null; that becomes an empty name, which isSoftwareRenderer treats as
    // software.
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QByteArray name(renderer ? renderer : "");
    context.doneCurrent();
    return name;
}

void chooseSceneGraph() {
    // When QT_QUICK_BACKEND is set, no probe is made at all.
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        return;
    const QByteArray renderer = openGlRendererName();
    if (!isSoftwareRenderer(renderer))
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qInfo("[render] software scene graph (OpenGL renderer: %s)", renderer.isEmpty() ? "none" : renderer.constData());
}

} // namespace vorpin
