#pragma once

#include "Cloud/Query.h"
#include "Cloud/QuerySnapshot.h"

#include <cstdint>
#include <string>

namespace lumo {

// Where the user's face models and photo packs live, and how their status is read.
struct FaceModelDocuments {
    // A pack is finished once the backend has raised its status above this.
    static constexpr std::int64_t lastUnfinishedStatus = 2;
    // The backend's status for a model or pack whose work failed for good. Below zero, so the
    // "finished above 2" rule never takes it for finished.
    static constexpr std::int64_t failedStatus = -1;

    [[nodiscard]] static std::string modelsCollection(const std::string& uid) {
        return "userModels/" + uid + "/models";
    }
    [[nodiscard]] static std::string packsCollection(const std::string& uid,
                                                     const std::string& modelDocumentId) {
        return modelsCollection(uid) + "/" + modelDocumentId + "/packs";
    }
    // The packs of a model, oldest first: the last one is the newest.
    [[nodiscard]] static cloud::Query packsByDate(const std::string& uid,
                                                  const std::string& modelDocumentId) {
        return cloud::Query(packsCollection(uid, modelDocumentId)).orderBy("packDate");
    }
    // The last document of a snapshot ordered by "packDate" ascending; none when empty.
    [[nodiscard]] static const cloud::DocumentSnapshot* newestPack(const cloud::QuerySnapshot& packs) {
        return packs.empty() ? nullptr : &packs.documents.back();
    }
    // "status" as an integer; a missing or non-integer status reads as 0 (still generating).
    [[nodiscard]] static std::int64_t packStatus(const cloud::DocumentSnapshot& pack) {
        return pack.integer("status");
    }
    [[nodiscard]] static bool isPackFinished(const cloud::DocumentSnapshot& pack) {
        return packStatus(pack) > lastUnfinishedStatus;
    }
    [[nodiscard]] static bool isPackFailed(const cloud::DocumentSnapshot& pack) {
        return pack.field("status").isInteger() && packStatus(pack) == failedStatus;
    }
};

} // namespace lumo
