// The pipeline manifest reader over a document in memory: a refused document leaves the manifest empty
// with one of the reader's messages; an accepted one holds only valid entries of the document's schema, in
// strictly ascending structural id.
#include <cstdlib>
#include <string>
#include <string_view>

#include "frelk/wexor/shaders/PicaShaderInventories.h"
#include "tests/frelk/wexor/shaders/support/ShaderPackFuzzDrivers.h"

namespace Frelk::Testing {

bool RunPipelineManifestFuzzInput(const std::uint8_t* data, std::size_t size) {
    Wexor::PicaGraphicsPipelineManifest manifest;
    std::string error;
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    if (!manifest.Parse(document, "fuzz.json", &error)) {
        static const char* const kMessages[] = {
            "could not parse PICA pipeline manifest: ", "PICA pipeline manifest header is invalid: ",
            "PICA pipeline descriptor schema is invalid: ", "PICA pipeline manifest entry is invalid: ",
            "PICA pipeline manifest identity collision: "};
        bool known = false;
        for (const char* message : kMessages) {
            known = known || error.rfind(message, 0) == 0;
        }
        if (!known || !manifest.Entries().empty() || !manifest.Path().empty() ||
            manifest.DescriptorSchemaVersion() != 0) {
            std::abort();
        }
        return false;
    }
    if (manifest.DescriptorSchemaVersion() == 0 || manifest.Path() != "fuzz.json") {
        std::abort();
    }
    std::uint64_t previous = 0;
    bool first = true;
    for (const Wexor::PicaGraphicsPipelineManifestEntry& entry : manifest.Entries()) {
        const std::uint64_t id = entry.StructuralId();
        if (!entry.Valid() || entry.descriptor_schema_version != manifest.DescriptorSchemaVersion() ||
            (!first && id <= previous)) {
            std::abort();
        }
        previous = id;
        first = false;
    }
    return true;
}

}  // namespace Frelk::Testing

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Frelk::Testing::RunPipelineManifestFuzzInput(data, size);
    return 0;
}
#endif
