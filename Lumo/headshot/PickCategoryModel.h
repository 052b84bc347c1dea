#pragma once

#include <cstdint>
#include <string>

namespace lumo {

// One model image of the headshot catalogue: a style and composition template the backend renders
// the user's face into. Sent in training requests and kept as the stored default choice, where
// each field is stored under its own name.
struct PickCategoryModel {
    std::string id;
    std::string gender;
    std::string imageUrl;
    std::string category;
    std::string prompt;
    std::string negativePrompt;
    std::int64_t imagesPerPrompt = 0;
    std::int64_t seed = 0;

    friend bool operator==(const PickCategoryModel&, const PickCategoryModel&) = default;

    // A template from one "realisticAiCategories" document: `id` is the document's identifier.
    // Missing or mistyped fields still give a template, with empty texts and zeros, so one bad
    // document in the catalogue does not hide the others.
    // `Fields` is a map from field name to a document value (cloud::Fields): anything with
    // find()/end() whose values offer isString/asString/isInteger/asInteger.
    template <class Fields>
    [[nodiscard]] static PickCategoryModel fromDocument(std::string documentId, const Fields& fields) {
        auto text = [&fields](const char* key) -> std::string {
            auto it = fields.find(key);
            return it != fields.end() && it->second.isString() ? std::string(it->second.asString())
                                                               : std::string();
        };
        auto integer = [&fields](const char* key) -> std::int64_t {
            auto it = fields.find(key);
            return it != fields.end() && it->second.isInteger() ? std::int64_t(it->second.asInteger()) : 0;
        };
        PickCategoryModel model;
        model.id = std::move(documentId);
        model.gender = text("gender");
        model.imageUrl = text("imageUrl");
        model.category = text("category");
        model.prompt = text("prompt");
        model.negativePrompt = text("negativePrompt");
        model.imagesPerPrompt = integer("imagesPerPrompt");
        model.seed = integer("seed");
        return model;
    }
};

} // namespace lumo
