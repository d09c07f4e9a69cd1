#pragma once
// The baselines of the frame benchmarks: the work the device layer does for a
// frame, written plainly against GL. An off-screen colour target is cleared,
// then either copied flipped to the window's framebuffer (a frame with draws)
// or, for a frame that is nothing but that one clear, the window's own
// framebuffer is cleared with the same colour (as the device presented such
// a frame before it held a lone whole clear of a back buffer without
// storage; now it clears the window alone); then the window is swapped.

#include <SDL.h>
#include <epoxy/gl.h>

namespace bm::bench {

class PlainOffscreenFrame {
public:
    // Creates the target in the current GL context and sets the viewport.
    PlainOffscreenFrame(int width, int height) : width_(width), height_(height) {
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &color_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        glViewport(0, 0, width, height);
    }
    ~PlainOffscreenFrame() {
        glDeleteRenderbuffers(1, &color_);
        glDeleteFramebuffers(1, &fbo_);
    }
    PlainOffscreenFrame(const PlainOffscreenFrame&) = delete;
    PlainOffscreenFrame& operator=(const PlainOffscreenFrame&) = delete;

    GLuint framebuffer() const { return fbo_; }

    void ClearBlitAndSwap(SDL_Window* window, float r, float g, float b, float a) const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width_, height_, 0, height_, width_, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);
    }

    void ClearBothAndSwap(SDL_Window* window, float r, float g, float b, float a) const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
    }

private:
    int width_;
    int height_;
    GLuint fbo_ = 0;
    GLuint color_ = 0;
};

}  // namespace bm::bench
