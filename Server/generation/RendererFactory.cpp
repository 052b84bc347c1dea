/*
 * Checks a renderer choice and builds the matching renderer; a value it does not know gives null
 * and a reason instead of an exception, and the reason is dropped when the caller passes no string
 * for it.
 */
#include "Server/generation/RendererFactory.h"

#include "Server/generation/PhotoRenderer.h"
#include "Server/generation/SdApiRenderer.h"
#include "Server/generation/SketchRenderer.h"

namespace server::generation {

std::shared_ptr<Renderer> makeRenderer(const RendererChoice& choice, std::string* error) {
    auto fail = [&](const std::string& reason) -> std::shared_ptr<Renderer> {
        if (error) *error = reason;
        return nullptr;
    };
    auto offline = [] { return std::shared_ptr<Renderer>(std::make_shared<PhotoRenderer>()); };
    // Checked before the kind, so a misspelt fallback is refused even for the kinds that take no
    // notice of it.
    if (choice.fallback != "" && choice.fallback != "none" && choice.fallback != "procedural")
        return fail("unknown renderer fallback \"" + choice.fallback + "\" (procedural or none)");
    if (choice.kind == "procedural" || choice.kind.empty()) return offline();
    if (choice.kind == "sketch") return std::make_shared<SketchRenderer>();
    if (choice.kind == "sdapi") {
        if (choice.url.rfind("http://", 0) != 0 && choice.url.rfind("https://", 0) != 0)
            return fail("the sdapi renderer needs an http:// or https:// address (--renderer-url)");
        SdApiRenderer::Options options;
        options.url = choice.url;
        // One offline renderer plays both parts: it makes the videos in any case, and is the
        // fallback only when that was chosen.
        auto stand = offline();
        return std::make_shared<SdApiRenderer>(options, stand,
                                               choice.fallback == "procedural" ? stand : nullptr);
    }
    return fail("unknown renderer \"" + choice.kind + "\" (procedural, sketch or sdapi)");
}

} // namespace server::generation
