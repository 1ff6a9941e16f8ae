// The system clipboard through SDL (needs the video subsystem, so only with a window).
#pragma once

#include <string>

#include "engine/platform/Platform.h"

namespace engine {

class SdlClipboard : public Clipboard {
public:
    std::string GetText() override;
    void SetText(const std::string& text) override;
};

}  // namespace engine
