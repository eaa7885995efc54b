// The OpenGL backend per draw on llvmpipe (an X display is needed): the GL calls of a steady-state draw,
// counted by wrappers put over GLEW's entry points (a second identical streamed draw makes only its
// uniform, the upload and the draw; a cached hit no upload; glDrawArrays is a 1.1 entry point GLEW does not
// load, so it is not among the counted), and the CPU time of 200 streamed against 200 cached draws of a
// 3,000-triangle mesh onto a 1x1 target. Target: a cached hit at least 2x cheaper, the counts exact.
//
// llvmpipe runs each draw's vertex pipeline (fetch, the compiled vertex program, clipping, binning) inside
// glDrawArrays on the calling thread: in a profile of the cached draws it is over 80% of the samples, the
// backend's own code well under 1%. That work is the same for both paths, so the thread's whole CPU time
// ("cpu_us_per_200_draws") cannot show what the cache saves on a driver whose vertex work runs on a GPU.
// "backend_cpu_us_per_200_draws" is the same time less what the thread spent inside glDrawArrays (timed by
// a definition of glDrawArrays in this program that forwards to the driver's): the backend's state work,
// its uniforms, binds and uploads, which is what a cached hit is meant to make cheaper.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <memory>
#include <vector>

#include "bench/support/ThreadCpuClock.h"
#include "frelk/backends/gfx_opengl/GfxRenderingAPIOGL.h"
#include "tests/frelk/backends/gfx_opengl/support/OpenGLWindow.h"
#include "tests/frelk/backends/gfx_opengl/support/ShaderArchiveEnvironment.h"
#include "tests/frelk/support/CombinerIds.h"

namespace {

using namespace wexor::test::combiner;
using wexor::bench::ThreadCpuSeconds;

constexpr unsigned long kTriangles = 3000;
constexpr int kDraws = 200;

long gCalls = 0;
double gDriverDrawSeconds = 0;  // thread CPU time spent inside the driver's glDrawArrays

}  // namespace

// Every glDrawArrays of this program (the backend is linked into it) comes here first, and is timed.
extern "C" void GLAPIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    using Entry = void(GLAPIENTRY*)(GLenum, GLint, GLsizei);
    static const Entry real = reinterpret_cast<Entry>(dlsym(RTLD_NEXT, "glDrawArrays"));
    if (real == nullptr) {
        std::fprintf(stderr, "the driver's glDrawArrays was not found\n");
        std::abort();
    }
    const double start = wexor::bench::ThreadCpuSeconds();
    real(mode, first, count);
    gDriverDrawSeconds += wexor::bench::ThreadCpuSeconds() - start;
}

namespace {

// Each wrapper counts one call and forwards to the entry point GLEW loaded.
template <auto* Entry, class Function>
struct Counted;
template <auto* Entry, class R, class... A>
struct Counted<Entry, R(GLAPIENTRY*)(A...)> {
    static inline R(GLAPIENTRY* real)(A...) = nullptr;
    static R GLAPIENTRY Call(A... args) {
        ++gCalls;
        return real(args...);
    }
    static void Install() {
        real = *Entry;
        *Entry = &Call;
    }
};

template <auto* Entry>
void Count() {
    Counted<Entry, std::remove_reference_t<decltype(*Entry)>>::Install();
}

void CountDrawEntryPoints() {
    Count<&__glewBindBuffer>();
    Count<&__glewBufferData>();
    Count<&__glewUniform1f>();
    Count<&__glewUniform1i>();
    Count<&__glewUniform1iv>();
    Count<&__glewUseProgram>();
    Count<&__glewEnableVertexAttribArray>();
    Count<&__glewDisableVertexAttribArray>();
    Count<&__glewVertexAttribPointer>();
    Count<&__glewBlendFuncSeparate>();
    Count<&__glewBlendEquationSeparate>();
}

struct Scene {
    Scene() {
        if (!window.Ready()) {
            std::fprintf(stderr, "no OpenGL window: %s\n", window.Failure().c_str());
            return;
        }
        backend.Init();
        fb = backend.CreateFramebuffer();
        backend.UpdateFramebufferParameters(fb, 1, 1, 1, true, true, true, false);
        backend.StartDrawToFramebuffer(fb, 1.0f);
        backend.SetViewport(0, 0, 1, 1);
        backend.CreateAndLoadNewShader(Cycle(0, {0, 0, 0, 1, 0, 0, 0, 1}), kAlpha);
        mesh.assign(kTriangles * 3 * 8, 0.5f);
        CountDrawEntryPoints();
    }
    ShaderArchiveEnvironment archives;
    wexor::test::opengl::OpenGLWindow window{16, 16};
    Frelk::GfxRenderingAPIOGL backend;
    int fb = 0;
    std::vector<float> mesh;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

long CallsOf(void (*draw)(Scene&), Scene& scene) {
    draw(scene);  // the first draw may bind and upload
    const long before = gCalls;
    draw(scene);
    return gCalls - before;
}

void Streamed(Scene& scene) {
    scene.backend.DrawTriangles(scene.mesh.data(), scene.mesh.size(), kTriangles);
}

void Cached(Scene& scene) {
    scene.backend.DrawTrianglesCached(7, 1, scene.mesh.data(), scene.mesh.size(), kTriangles);
}

void Run(benchmark::State& state, void (*draw)(Scene&), long expectedCalls) {
    Scene& scene = TheScene();
    if (!scene.window.Ready()) {
        state.SkipWithError("no OpenGL window (an X display is needed)");
        return;
    }
    const long calls = CallsOf(draw, scene);
    double cpuSeconds = 0;
    double backendSeconds = 0;
    for (auto _ : state) {
        const double driverBefore = gDriverDrawSeconds;
        const double start = ThreadCpuSeconds();
        for (int i = 0; i < kDraws; ++i) {
            draw(scene);
        }
        const double drawn = ThreadCpuSeconds();
        glFinish();
        cpuSeconds += ThreadCpuSeconds() - start;
        backendSeconds += drawn - start - (gDriverDrawSeconds - driverBefore);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["gl_calls_per_draw"] = static_cast<double>(calls);
    state.counters["cpu_us_per_200_draws"] = cpuSeconds / iterations * 1e6;
    state.counters["backend_cpu_us_per_200_draws"] = backendSeconds / iterations * 1e6;
    state.SetLabel(calls == expectedCalls ? "call count as expected" : "CALL COUNT DIFFERS");
}

// A streamed draw: the primitive-depth uniform and the upload.
void BM_OpenGLStreamedDraws(benchmark::State& state) {
    Run(state, &Streamed, 2);
}
BENCHMARK(BM_OpenGLStreamedDraws)->Unit(benchmark::kMicrosecond);

// A cached hit: the uniform only.
void BM_OpenGLCachedDraws(benchmark::State& state) {
    Run(state, &Cached, 1);
}
BENCHMARK(BM_OpenGLCachedDraws)->Unit(benchmark::kMicrosecond);

}  // namespace
