#include "Kit/UI/ImageView.h"

#include "Kit/Foundation/Color.h"

namespace kit {

void ImageView::setImageNamed(const std::string& name) {
    set("sourceKind", "asset");
    set("source", name);
    // The shell shows files; resolve the asset here so it needs no catalogue of its own.
    set("resolved", namedImagePath(name).value_or(""));
    set("placeholder", nullptr);
}

void ImageView::setImageFile(const std::string& path) {
    set("sourceKind", "file");
    set("source", path);
    set("resolved", path);
    set("placeholder", nullptr);
}

void ImageView::setImageURL(const std::string& address, const std::string& placeholderName, bool fade) {
    set("sourceKind", "url");
    set("source", address);
    set("resolved", address);
    set("placeholder", placeholderName.empty() ? nlohmann::json(nullptr) : nlohmann::json(namedImagePath(placeholderName).value_or(placeholderName)));
    set("fade", fade);
}

void ImageView::clearImage() {
    set("sourceKind", "");
    set("source", "");
    set("resolved", "");
}

} // namespace kit
