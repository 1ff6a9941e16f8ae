/*
 * Runs the SDL window, or an offscreen target when headless, and feeds the frame's Input from it.
 * Open loads the remembered size, then builds window, renderer and text system in that order, and
 * Close takes them down in reverse. Each frame OnEvents drains the SDL queue, converts positions
 * to output pixels with the origin at the bottom left, and then starts the new input frame. Two
 * units of size are in play: options_ and the size file hold window coordinates, while width() and
 * height() report output pixels once the renderer exists. A size changed by dragging is only
 * marked dirty, and is written on pause or shutdown.
 */
#include "engine/window/Window.h"

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/platform/Platform.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/SdlRendererBackend.h"
#include "engine/window/SdlClipboard.h"

namespace engine {

namespace {

Key MapKey(SDL_Keycode k) {
    // Function keys are mapped by offset: SDLK_F3 is F1 + 2 in SDL and becomes Key::F1 + 2. Key
    // must therefore keep F1 to F12 consecutive and in order.
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Return;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::Escape;  // the phone's back button
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        case SDLK_PAGEUP:
            return Key::PageUp;
        case SDLK_PAGEDOWN:
            return Key::PageDown;
        // Only these letters have a Key; the others, like the digits, fall through to Unknown.
        // Typed characters do not depend on this table, as they arrive through the SDL text
        // events.
        case SDLK_a:
            return Key::A;
        case SDLK_c:
            return Key::C;
        case SDLK_v:
            return Key::V;
        case SDLK_x:
            return Key::X;
        case SDLK_y:
            return Key::Y;
        case SDLK_z:
            return Key::Z;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        case SDLK_RSHIFT:
            return Key::RightShift;
        case SDLK_LCTRL:
            return Key::LeftCtrl;
        case SDLK_RCTRL:
            return Key::RightCtrl;
        case SDLK_LALT:
            return Key::LeftAlt;
        case SDLK_RALT:
            return Key::RightAlt;
        default:
            return Key::Unknown;
    }
}

// Each KMOD mask covers the left and right key, so either one sets the flag. The values are
// positional and must follow the field order of KeyMods: shift, ctrl, alt, gui.
KeyMods MapMods(Uint16 m) {
    return {(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_GUI) != 0};
}

MouseButton MapButton(Uint8 b) {
    return b == SDL_BUTTON_RIGHT    ? MouseButton::Right
           : b == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                    : MouseButton::Left;
}

}  // namespace

// Holds the SDL state so that the header needs no SDL types. videoStarted records that a matching
// SDL_QuitSubSystem is owed, and pausedByMinimise that the current pause came from minimising and
// may be ended by restoring.
struct Window::Impl {
    SDL_Window* window = nullptr;
    bool videoStarted = false;
    bool pausedByMinimise = false;
};

Window::Window(Engine& engine, WindowOptions options)
    : impl_(std::make_unique<Impl>()), engine_(engine), options_(std::move(options)) {
    // Gives the input a usable screen size before Open; the renderer's real output size replaces
    // it there.
    input_.SetScreenSize(options_.width, options_.height);
}

Window::~Window() {
    Close();
}

// Empty when no size file is configured. A relative name is placed under the platform's persistent
// data folder, while an absolute one is used as it is.
std::string Window::SizeFilePath() const {
    if (options_.sizeFile.empty()) return {};
    std::filesystem::path p(options_.sizeFile);
    if (p.is_relative()) p = std::filesystem::path(engine_.platform().persistentDataPath()) / p;
    return p.string();
}

bool Window::RemembersSize() const {
    return !options_.sizeFile.empty() && (!options_.headless || options_.rememberSizeHeadless);
}

// Overrides the size in options_ with the saved one, so it must run before Open reads the width
// and height. A missing, unreadable or malformed file leaves options_ as given.
void Window::LoadSize() {
    if (!RemembersSize()) return;
    std::ifstream in(SizeFilePath());
    if (!in) return;
    // With exceptions off, bad JSON gives a discarded value, which is not an object. The lookup of
    // a missing key inserts null, which is not an integer, so both cases end in the return below.
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object() || !j["width"].is_number_integer() || !j["height"].is_number_integer())
        return;
    const int w = j["width"].get<int>(), h = j["height"].get<int>();
    // A broken or absurd file keeps the default size.
    if (w >= 160 && h >= 160 && w <= 16384 && h <= 16384) {
        options_.width = w;
        options_.height = h;
    }
}

// Saves window coordinates, not output pixels, because Open passes the stored numbers back to
// SDL_CreateWindow. Saving pixels would double the window on every run of a screen with density 2.
void Window::SaveSize() {
    if (!RemembersSize()) return;
    int w = options_.width, h = options_.height;
    if (impl_->window) SDL_GetWindowSize(impl_->window, &w, &h);
    const std::string path = SizeFilePath();
    std::error_code ec;
    // The error is not checked here: if the folder cannot be made, opening the temporary file
    // fails and the function returns below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Through a temporary file, so a crash never leaves half a file.
    const std::string tmp = path + ".tmp";
    {
        // The enclosing block closes the stream before the rename, so the data is flushed and no
        // open handle stands in the way.
        std::ofstream out(tmp, std::ios::trunc);
        out << nlohmann::json{{"width", w}, {"height", h}}.dump() << "\n";
        if (!out) return;
    }
    // The rename replaces an existing file. If it fails, the old size file stays and the temporary
    // one is removed.
    std::filesystem::rename(tmp, path, ec);
    if (ec) std::filesystem::remove(tmp, ec);
}

// Gives 1 when headless or not yet open. A 450 wide window with a 900 pixel output gives 900 / 450
// = 2.
float Window::pixelDensity() const {
    if (!impl_->window || !renderer_) return 1;
    int ww = 1, wh = 1;
    SDL_GetWindowSize(impl_->window, &ww, &wh);
    return static_cast<float>(renderer_->Width()) / static_cast<float>(std::max(ww, 1));
}

// Calling it again once open changes nothing and returns true. A failure after SDL video has
// started goes through Close, so nothing is left half made and Open can be tried again.
bool Window::Open(std::string* error) {
    if (renderer_) return true;
    LoadSize();
    const int w = std::max(options_.width, 1), h = std::max(options_.height, 1);
    if (options_.headless) {
        renderer_ = CreateOffscreenRenderer(w, h, error);
        if (!renderer_) return false;
    } else {
        // Both hints are set before video starts, so that SDL sees them as it sets up. The second
        // makes SDL send long compositions as SDL_TEXTEDITING_EXT, which OnEvents handles.
        SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
        SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            if (error) *error = std::string("cannot start SDL video: ") + SDL_GetError();
            return false;
        }
        // Set only after the start has succeeded, so Close never gives back a subsystem that was
        // not taken.
        impl_->videoStarted = true;
        impl_->window =
            SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!impl_->window) {
            // The reason is copied before Close, whose own SDL calls could replace the text
            // SDL_GetError returns.
            if (error) *error = std::string("cannot open window: ") + SDL_GetError();
            Close();
            return false;
        }
        WindowRendererOptions ro;
        ro.vsync = options_.vsync;
        ro.forceSoftware = options_.forceSoftware;
        std::string fallback;
        renderer_ = CreateWindowRenderer(impl_->window, ro, error, &fallback);
        if (!renderer_) {
            Close();
            return false;
        }
        if (!fallback.empty())
            engine_.log().Warning("renderer: no accelerated renderer (" + fallback +
                                  "), drawing in software");
        // SDL starts with text input on; only a focused text field should raise the IME.
        SDL_StopTextInput();
        engine_.platform().SetClipboard(std::make_unique<SdlClipboard>());
    }
    input_.SetScreenSize(renderer_->Width(), renderer_->Height());
    // The callback lives in input_, a member of this window, so the captured this stays valid as
    // long as input_ does. Headless there is no IME to drive and it returns at once. For the flip,
    // with a height of 800, a field at y 100 that is 40 high has its top at 800 - 100 - 40 = 660.
    input_.SetTextInputControl([this](bool on, float x, float y, float fw, float fh) {
        if (!impl_->window) return;
        if (on) {
            // Input space is bottom-left; SDL wants window coordinates from the top.
            SDL_Rect r{static_cast<int>(x), static_cast<int>(static_cast<float>(height()) - y - fh),
                       static_cast<int>(fw), static_cast<int>(fh)};
            SDL_SetTextInputRect(&r);
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    });
    text_ = std::make_unique<TextSystem>(*renderer_, options_.textCacheBytes);
    if (options_.loadFont) {
        // A missing font does not fail Open: the text system stays in place and only a warning is
        // logged.
        std::string why;
        if (!text_->LoadDefaultFont(&why)) engine_.log().Warning("text: " + why);
    }
    return true;
}

// Output pixels once open, the requested size before that. On a high-density screen this differs
// from options_.width, which stays in window coordinates.
int Window::width() const {
    return renderer_ ? renderer_->Width() : options_.width;
}
int Window::height() const {
    return renderer_ ? renderer_->Height() : options_.height;
}

// Sizes of zero or less are ignored. The numbers are window coordinates with a window and pixels
// when headless. Unlike a drag by the user, this saves at once.
void Window::Resize(int w, int h) {
    if (w <= 0 || h <= 0) return;
    options_.width = w;
    options_.height = h;
    if (impl_->window)
        SDL_SetWindowSize(impl_->window, w, h);
    else if (renderer_)
        renderer_->Resize(w, h);
    // A real window may take its new size later; OnEvents reads the output size again each frame
    // and picks it up then.
    input_.SetScreenSize(width(), height());
    SaveSize();
}

void Window::SetTitle(const std::string& title) {
    options_.title = title;
    if (impl_->window) SDL_SetWindowTitle(impl_->window, title.c_str());
}

// Headless skips the SDL queue but still refreshes the screen size and starts a new input frame,
// so injected input works the same way in both modes.
void Window::OnEvents() {
    if (impl_->window) {
        // Window coordinates to output pixels (they differ on high-density screens).
        int ww = 1, wh = 1;
        SDL_GetWindowSize(impl_->window, &ww, &wh);
        const float ow = static_cast<float>(width()), oh = static_cast<float>(height());
        const float kx = ow / static_cast<float>(std::max(ww, 1)),
                    ky = oh / static_cast<float>(std::max(wh, 1));
        // Scales to pixels and flips y. In a 450x800 window with a 900x1600 output, a click at
        // (100, 200) becomes (200, 1600 - 400) = (200, 1200).
        auto pos = [&](int x, int y) { return Vec2{x * kx, oh - y * ky}; };
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                case SDL_APP_TERMINATING:
                    engine_.Quit();
                    break;
                case SDL_APP_WILLENTERBACKGROUND:
                    // Releases that happen in the background may not reach this loop, so held keys
                    // and buttons are dropped before the pause.
                    input_.Reset();
                    engine_.SetApplicationPaused(true);
                    break;
                case SDL_APP_DIDENTERFOREGROUND:
                    engine_.SetApplicationPaused(false);
                    break;
                case SDL_APP_LOWMEMORY:
                    if (text_) text_->ClearCache();  // rebuilt on demand
                    break;
                case SDL_WINDOWEVENT:
                    // The flag is set only if the app was not already paused. Otherwise restoring
                    // the window would end a pause that something else had asked for.
                    if (e.window.event == SDL_WINDOWEVENT_MINIMIZED &&
                        !engine_.applicationPaused()) {
                        impl_->pausedByMinimise = true;
                        input_.Reset();
                        engine_.SetApplicationPaused(true);
                    } else if (e.window.event == SDL_WINDOWEVENT_RESTORED &&
                               impl_->pausedByMinimise) {
                        impl_->pausedByMinimise = false;
                        engine_.SetApplicationPaused(false);
                    } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                        input_.Reset();
                    } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        // The output size is read every frame; only the new size is kept.
                        // Kept when the app pauses or quits, not on every step of a drag.
                        options_.width = e.window.data1;
                        options_.height = e.window.data2;
                        // OnApplicationPause and OnShutdown write the size and clear this flag.
                        sizeDirty_ = true;
                    } else if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
                        // Another pixel density: text is rasterised again at the new pixel sizes
                        // by its cache keys; drop the old sizes now rather than waiting to evict.
                        if (text_) text_->ClearCache();
                    }
                    break;
                case SDL_MOUSEMOTION:
                    input_.Inject(InputEvent::Move(pos(e.motion.x, e.motion.y)));
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    input_.Inject(
                        InputEvent::Down(pos(e.button.x, e.button.y), MapButton(e.button.button)));
                    break;
                case SDL_MOUSEBUTTONUP:
                    input_.Inject(
                        InputEvent::Up(pos(e.button.x, e.button.y), MapButton(e.button.button)));
                    break;
                case SDL_MOUSEWHEEL: {
                    float dx = e.wheel.preciseX, dy = e.wheel.preciseY;
                    // With a flipped direction SDL reports both axes with the opposite sign, so
                    // negating them brings the values back to the usual one.
                    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                        dx = -dx;
                        dy = -dy;
                    }
                    input_.Inject(InputEvent::Scroll({dx, dy}));
                    break;
                }
                // SDL gives finger positions as fractions of the window, so they are multiplied by
                // the output size directly and do not pass through pos. With an output height of
                // 1600, a y of 0.25 becomes 1600 - 400 = 1200.
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP: {
                    const auto type = e.type == SDL_FINGERDOWN ? InputEvent::Type::TouchDown
                                      : e.type == SDL_FINGERUP ? InputEvent::Type::TouchUp
                                                               : InputEvent::Type::TouchMove;
                    input_.Inject(InputEvent::Touch(type, static_cast<int64_t>(e.tfinger.fingerId),
                                                    {e.tfinger.x * ow, oh - e.tfinger.y * oh}));
                    break;
                }
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    InputEvent k = InputEvent::KeyPress(
                        MapKey(e.key.keysym.sym), e.type == SDL_KEYDOWN, MapMods(e.key.keysym.mod));
                    // Keeps auto-repeat apart from a first press, as both arrive as SDL_KEYDOWN.
                    k.repeat = e.key.repeat != 0;
                    input_.Inject(std::move(k));
                    break;
                }
                case SDL_TEXTINPUT:
                    input_.Inject(InputEvent::Text(e.text.text));
                    break;
                case SDL_TEXTEDITING:
                    input_.Inject(InputEvent::Editing(e.edit.text, e.edit.start, e.edit.length));
                    break;
                // SDL allocates this text for the receiver, so it has to be freed here once the
                // event is built. The plain SDL_TEXTEDITING text sits inside the event itself and
                // needs no free.
                case SDL_TEXTEDITING_EXT:
                    input_.Inject(InputEvent::Editing(e.editExt.text ? e.editExt.text : "",
                                                      e.editExt.start, e.editExt.length));
                    SDL_free(e.editExt.text);
                    break;
                default:
                    break;
            }
        }
    }
    // Runs after the queue is drained, so a resize handled above already counts for this frame.
    if (renderer_) input_.SetScreenSize(renderer_->Width(), renderer_->Height());
    // Must come after the loop, so that everything injected above belongs to the frame being
    // started.
    input_.NewFrame();
}

// A phone may end a paused app without a shutdown, so a changed size is written now. Clearing the
// flag keeps OnShutdown from writing it a second time.
void Window::OnApplicationPause(bool paused) {
    if (paused && sizeDirty_) {
        SaveSize();
        sizeDirty_ = false;
    }
}

void Window::OnShutdown() {
    if (sizeDirty_) {
        SaveSize();
        sizeDirty_ = false;
    }
    // Scene objects still hold textures and are destroyed after this: the renderer stays
    // until the engine destroys this subsystem.
    input_.StopTextInput();
}

// Can be called more than once: a failed Open calls it and the destructor does so again. Each step
// resets what it released, so a second call finds nothing to do.
void Window::Close() {
    // Text textures belong to the renderer, the renderer to the window.
    text_.reset();
    renderer_.reset();
    if (impl_->window) {
        SDL_DestroyWindow(impl_->window);
        impl_->window = nullptr;
    }
    if (impl_->videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        impl_->videoStarted = false;
    }
}

}  // namespace engine
