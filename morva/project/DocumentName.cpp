#include "morva/project/DocumentName.h"

#include <filesystem>

std::string documentDisplayName(const MorvaProject& project) {
    if (!project.representedPath) return "Untitled";
    return std::filesystem::path(project.representedPath.value().string()).filename().string();
}
