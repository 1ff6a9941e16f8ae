// The platform's window and event source. With a display: an SDL window (resizable,
// portrait by default, drawn at the screen's own pixel density, its size remembered) with an
// accelerated renderer when the machine has one, software otherwise. Headless: no window and no
// video driver, an offscreen software target of the same size. Either way it owns the frame's
// Input, the Renderer and the TextSystem, and in the events phase turns SDL events into input
// events and app notices (quit, pause when minimised or sent to the background, resume when
// restored).
#pragma once

#include <memory>
#include <string>

#include "engine/core/Subsystem.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/text/Text.h"

namespace engine {

class Engine;

struct WindowOptions {
    bool headless = true;
    int width = 450;
    int height = 800;
    std::string title = "Sugar Street";
    bool vsync = true;
    bool forceSoftware = false;
    bool loadFont = true;  // look the CJK font up at Open
    size_t textCacheBytes = 32u << 20;
    // Where the window keeps its size between runs (relative: in the persistent data
    // folder); empty: it does not. Read at Open, written when the size changes.
    std::string sizeFile = "window.json";
    bool rememberSizeHeadless = false;  // tests opt in; a headless run keeps its given size
};

class Window : public Subsystem {
public:
    Window(Engine& engine, WindowOptions options);
    ~Window() override;

    // Creates the window (or offscreen target), renderer and text system. False with a
    // reason when SDL cannot; a missing font is only logged as a warning.
    bool Open(std::string* error = nullptr);
    bool isOpen() const { return renderer_ != nullptr; }
    bool headless() const { return options_.headless; }

    Input& input() { return input_; }
    Renderer& renderer() { return *renderer_; }
    TextSystem& text() { return *text_; }
    int width() const;
    int height() const;
    // Headless: resizes the offscreen target. With a window: resizes the window. Either way
    // the UI, text and cameras follow from the next frame's output size.
    void Resize(int width, int height);
    // Output pixels per window coordinate (2 on a high-density screen).
    float pixelDensity() const;
    void SetTitle(const std::string& title);

    void OnEvents() override;
    void OnApplicationPause(bool paused) override;
    void OnShutdown() override;

private:
    void Close();
    std::string SizeFilePath() const;
    bool RemembersSize() const;
    void LoadSize();
    void SaveSize();
    bool sizeDirty_ = false;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Engine& engine_;
    WindowOptions options_;
    Input input_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<TextSystem> text_;
};

}  // namespace engine
