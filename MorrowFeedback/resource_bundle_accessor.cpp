/*
 * Finds the module's resource folder on first use and keeps one bundle for the rest of the
 * process; picture lookups go through that same bundle.
 */
#include "MorrowFeedback/resource_bundle_accessor.h"

#include "Kit/Foundation/Log.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#ifndef MORROW_FEEDBACK_BUNDLE_DIR
#define MORROW_FEEDBACK_BUNDLE_DIR "MorrowFeedback/Resources"
#endif

namespace morrow {

const kit::Bundle& moduleBundle() {
    static std::once_flag once;
    static std::unique_ptr<kit::Bundle> bundle;
    std::call_once(once, [] {
        // A variable that is set but empty counts as unset.
        const char* env = std::getenv("MORROW_FEEDBACK_RESOURCES");
        std::filesystem::path root = env && *env ? env : MORROW_FEEDBACK_BUNDLE_DIR;
        // With an error_code, is_directory reports failure instead of throwing, so an unreadable
        // path ends in the fatal error below.
        std::error_code error;
        if (!std::filesystem::is_directory(root, error))
            kit::fatalError("MorrowFeedback/resource_bundle_accessor",
                            std::string("unable to find bundle named ") + moduleBundleName);
        bundle = std::make_unique<kit::Bundle>(root);
    });
    return *bundle;
}

std::optional<std::filesystem::path> moduleImagePath(const std::string& name) {
    return moduleBundle().pathForResource(name, "png");
}

} // namespace morrow
