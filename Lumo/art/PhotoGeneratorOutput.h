/*
 * Carries a generator event as a plain value, so one delegate method can serve several kinds of
 * news. A named factory fills the kind together with its payload and leaves the other fields
 * unset. The receiver switches on the kind first and then reads the matching optional.
 */
#pragma once

#include "Lumo/art/MyPhotoPrompt.h"
#include "Lumo/art/Result.h"
#include "Lumo/art/UpscaleResult.h"

#include <optional>
#include <string>

namespace lumo {

// The one event the photo generator sends its delegate. `kind` tells which case it is; only that
// case's payload fields are set.
struct PhotoGeneratorOutput {
    enum class Kind {
        didGenerateImage,
        didFailToGenerateImage,
        promptDidChange,
        didGenerateUpscale,
        didSelectStyle
    };

    // didSelectStyle() returns a default-built value, so changing this default would change the
    // event it sends.
    Kind kind = Kind::didSelectStyle;
    std::optional<Result> result;               // didGenerateImage
    std::optional<UpscaleResult> upscaleResult; // didGenerateUpscale
    std::optional<MyPhotoPrompt> promptItem;    // didGenerateImage, didGenerateUpscale
    std::optional<std::string> error;           // didFailToGenerateImage: the error's description
    std::optional<std::string> prompt;          // promptDidChange

    static PhotoGeneratorOutput didGenerateImage(Result result, MyPhotoPrompt item) {
        // The values are matched to the fields by position: kind, result, upscaleResult,
        // promptItem, error, prompt. The last two share a type, so swapping those fields would
        // still compile and send an error as a prompt.
        return {Kind::didGenerateImage, std::move(result), std::nullopt,
                std::move(item),        std::nullopt,      std::nullopt};
    }
    // The description may itself be none, so a receiver tells a failure by its kind and not by the
    // presence of a text.
    static PhotoGeneratorOutput didFailToGenerateImage(std::optional<std::string> error) {
        return {Kind::didFailToGenerateImage,
                std::nullopt,
                std::nullopt,
                std::nullopt,
                std::move(error),
                std::nullopt};
    }
    static PhotoGeneratorOutput promptDidChange(std::optional<std::string> prompt) {
        return {Kind::promptDidChange, std::nullopt, std::nullopt,
                std::nullopt,          std::nullopt, std::move(prompt)};
    }
    static PhotoGeneratorOutput didGenerateUpscale(UpscaleResult result, MyPhotoPrompt item) {
        return {Kind::didGenerateUpscale, std::nullopt, std::move(result),
                std::move(item),          std::nullopt, std::nullopt};
    }
    static PhotoGeneratorOutput didSelectStyle() { return {}; }
};

} // namespace lumo
