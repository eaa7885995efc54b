#pragma once
// Loads the generated GUI resource files (WEXOR_GUI_RESOURCE_DIR) as an archive would deliver them.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "vuri/resource/File.h"

namespace vuri_test {

inline std::shared_ptr<Vuri::File> LoadFixtureFile(const std::string& directory, const std::string& name) {
    std::ifstream in(directory + "/" + name, std::ios::binary);
    auto file = std::make_shared<Vuri::File>();
    file->Buffer =
        std::make_shared<std::vector<char>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    file->IsLoaded = in.good() || in.eof();
    return file;
}

}  // namespace vuri_test
