#pragma once

#include "Server/generation/Renderer.h"

#include <memory>
#include <string>

namespace server::generation {

// Which picture maker lumo-server uses, as the options and the configuration file name it.
struct RendererChoice {
    // "procedural": the offline photo stylist (the default); "sketch": the older drawn scenes;
    // "sdapi": a diffusion engine at `url`.
    std::string kind = "procedural";
    std::string url;
    // "procedural" lets the offline renderer stand in while the engine cannot serve; "" or "none"
    // makes such requests fail.
    std::string fallback;
};

// Null with the reason in `error` for an unknown kind or fallback, or "sdapi" without an address.
[[nodiscard]] std::shared_ptr<Renderer> makeRenderer(const RendererChoice& choice,
                                                     std::string* error = nullptr);

} // namespace server::generation
