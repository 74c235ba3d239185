/*
 * Answers what to call a project's document and which file of the user's it is, with the
 * represented path taking precedence over the bundle.
 */
#include "morva/project/DocumentName.h"

#include "vesk/foundation/Utils.h"

#include <filesystem>

std::string documentDisplayName(const MorvaProject& project) {
    if (!project.representedPath) return "Untitled";
    return std::filesystem::path(project.representedPath.value().string()).filename().string();
}

std::optional<vesk::Path> documentUserFile(const MorvaProject& project) {
    if (project.representedPath) return project.representedPath.value();
    const vesk::Path bundle = project.documentPath();
    // An empty or temporary bundle path must not reach callers as the user's file.
    if (bundle.string().empty() || vesk::utils::fs::isTemporaryPath(bundle)) return std::nullopt;
    return bundle;
}
