#pragma once

#include "Kit/Services/PhotoLibrary.h"

#include <map>

namespace kit {

// A photo library held in memory. An asset added without a picture exists but fails to load.
class FakePhotoLibrary : public PhotoLibrary {
  public:
    void add(const std::string& identifier, std::optional<Image> image) {
        if (!assets_.count(identifier)) order_.push_back(identifier);
        assets_[identifier] = std::move(image);
    }

    std::vector<std::string> allAssetIdentifiers() override { return order_; }
    std::vector<std::string> fetchAssets(const std::vector<std::string>& localIdentifiers) override {
        std::vector<std::string> found;
        for (const auto& identifier : localIdentifiers)
            if (assets_.count(identifier)) found.push_back(identifier);
        return found;
    }
    std::optional<Image> requestImage(const std::string& localIdentifier,
                                      const PhotoLibraryRequestOptions& options) override {
        requests.push_back({localIdentifier, options});
        auto it = assets_.find(localIdentifier);
        if (it == assets_.end()) return std::nullopt;
        return it->second;
    }

    struct Request {
        std::string identifier;
        PhotoLibraryRequestOptions options;
    };
    std::vector<Request> requests;

  private:
    std::vector<std::string> order_;
    std::map<std::string, std::optional<Image>> assets_;
};

} // namespace kit
