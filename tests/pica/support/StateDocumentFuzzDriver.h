#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wexor::test {

// What a fuzz input is read as.
enum class PicaStateDocumentFuzzTarget { FrontendState, SubmissionState, RawDrawRecording };

// Reads one fuzz input as the target's document (the input bytes as JSON text, or as a recording file) and
// checks the promises of its reader: a refusal carries a message and leaves the live object (or the
// output session) as it was; an accepted front end or queue state captures to a document that restores
// again to the same capture. Returns an empty text when they hold, else what broke.
std::string RunPicaStateDocumentFuzzInput(PicaStateDocumentFuzzTarget target, const std::uint8_t* data,
                                          std::size_t size);

// Deterministic inputs for a short run: captures of a busy front end or queue, or a small recording, and
// mutations of them.
std::vector<std::vector<std::uint8_t>> BuildPicaStateDocumentFuzzCorpus(PicaStateDocumentFuzzTarget target,
                                                                        std::size_t mutations);

}  // namespace wexor::test
