#include "engine/window/SdlClipboard.h"

#include <SDL.h>

namespace engine {

std::string SdlClipboard::GetText() {
    char* text = SDL_GetClipboardText();  // never null; "" when empty or on error
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

void SdlClipboard::SetText(const std::string& text) {
    SDL_SetClipboardText(text.c_str());
}

}  // namespace engine
