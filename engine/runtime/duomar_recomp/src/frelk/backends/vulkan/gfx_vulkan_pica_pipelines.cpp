// Native PICA programs of the Vulkan backend: the preparation of a program's SPIR-V (on a preparation
// worker when the queue exists), its adoption on the render thread, and its Vulkan shader modules, made
// only when a draw first needs the plain Vulkan pipeline.
#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/PicaPreparationQueue.h"
#include "frelk/wexor/shaders/PicaAotShaderStage.h"
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"

namespace Frelk {

// Compiled shader code passes through a shared preparation record on its way to a draw.
// PrepareNativePicaProgram fills the record and catches std::exception failures, leaving their
// text in it. AdoptNativePicaProgram reads the record only once its task is done, moves the words
// into the program and turns the stored text into a throw or a log line.
// EnsureNativePicaVulkanShaderModules builds the module pair from the adopted vertex words, so
// adoption has to come first. The vertex program is mandatory, while a failed NRI fragment can
// leave the program usable without it.
void GfxRenderingAPIVulkan::PrepareNativePicaProgram(NativePicaProgramPreparation& preparation) {
    if (preparation.wantsVertexSpirv) {
        try {
            preparation.vertexSpirv =
                ResolveNativePicaShaderSpirv(preparation.vertexSource, Wexor::PicaAotShaderStage::Vertex, true,
                                             (preparation.label + ".vert").c_str());
        } catch (const std::exception& failure) {
            // Without a vertex program nothing else is worth making; adoption throws this text.
            preparation.error = failure.what();
            // The flags are cleared and the source is replaced by a marker. Adoption compares
            // vertexSource with that marker, which is how it tells this fatal failure from an NRI
            // compile error that uses the same error field.
            preparation.wantsVertexSpirv = false;
            preparation.wantsNriFragment = false;
            preparation.vertexSource = kNativePicaPreparationFailed;
            return;
        }
    }
    if (!preparation.wantsNriFragment) {
        return;
    }
    RendererDuomar::PicaNriFragmentShaderVariant variant = RendererDuomar::BuildPicaNriFragmentShaderVariant(
        preparation.fragmentSource, RendererDuomar::kPicaNriDrawExtensions);
    // A variant that could not be built and one that did not compile are kept apart: the first
    // leaves this flag false with its own error text, the second leaves it true and fills the
    // general error.
    preparation.nriVariantBuilt = variant.success;
    if (!variant.success) {
        preparation.nriVariantError = std::move(variant.error);
        return;
    }
    preparation.nriFragmentSource = std::move(variant.source);
    try {
        preparation.nriFragmentSpirv =
            ResolveNativePicaShaderSpirv(preparation.nriFragmentSource, Wexor::PicaAotShaderStage::NriFragment, false,
                                         (preparation.label + "_nri.frag").c_str());
    } catch (const std::exception& failure) {
        // The vertex words stay valid here, so no marker is set; adoption decides by the strict
        // setting whether this text is fatal.
        preparation.error = failure.what();
    }
}

// Returns false only when the task is still running and the caller chose not to wait; the program
// is then untouched and can be asked again later. True means nothing is pending any more, not that
// the NRI fragment is ready: nriFragmentReady tells that.
bool GfxRenderingAPIVulkan::AdoptNativePicaProgram(NativePicaShaderProgram& program, bool wait) {
    if (program.preparation == nullptr) {
        return true;
    }
    // A null task means there is no worker to wait for, so the record is read straight away.
    if (program.preparation->task != nullptr && !program.preparation->task->Done()) {
        if (!wait) {
            return false;
        }
        if (preparationQueue_ == nullptr) {
            throw std::logic_error("native PICA preparation task without a preparation queue");
        }
        const auto started = std::chrono::steady_clock::now();
        preparationQueue_->Complete(*program.preparation->task);
        const double waited =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        // Only adoptions that really had to wait are counted, in milliseconds: waits of 2 and 5
        // add 7 to the sum and raise the maximum to at least 5.
        preparationWaitMsSum_ += waited;
        preparationWaitMsMax_ = std::max(preparationWaitMsMax_, waited);
    }
    // The record is detached before any result is examined, so it is consumed once even when a
    // throw follows. The local pointer keeps it alive for the reads below.
    const std::shared_ptr<NativePicaProgramPreparation> preparation = std::move(program.preparation);
    program.preparation = nullptr;
    if (preparation->vertexSource == kNativePicaPreparationFailed) {
        throw std::runtime_error(preparation->error);
    }
    if (preparation->wantsVertexSpirv) {
        program.vertexSpirv = std::move(preparation->vertexSpirv);
    }
    if (!preparation->wantsNriFragment) {
        return true;
    }
    if (!preparation->nriVariantBuilt) {
        spdlog::error("NRI PICA shader contract unavailable for {}: {}", preparation->label,
                      preparation->nriVariantError);
        return true;
    }
    // Identity and inventory entry are recorded before the compile error is looked at, so a
    // variant that was built but did not compile is still observed.
    program.nriFragmentIdentity = Wexor::IdentifyPicaAotShaderSource(preparation->nriFragmentSource);
    shaderResolution_.EffectiveShaderInventory().Observe(
        Wexor::PicaAotShaderStage::NriFragment, preparation->nriFragmentSource, preparation->descriptorSchemaVersion,
        preparation->canonicalPipelineId, preparation->effectiveShaderKey, preparation->settingsRevision);
    if (!preparation->error.empty()) {
        if (shaderResolution_.Strict()) {
            throw std::runtime_error(preparation->error);
        }
        spdlog::error("NRI PICA shader contract compile failed for {}: {}", preparation->label, preparation->error);
        return true;
    }
    program.nriFragmentSpirv = std::move(preparation->nriFragmentSpirv);
    program.nriFragmentReady = true;
    return true;
}

void GfxRenderingAPIVulkan::EnsureNativePicaVulkanShaderModules(const RendererDuomar::PicaDrawView& view,
                                                                NativePicaShaderProgram& program) {
    // The two modules exist together or not at all; the assignments at the end keep this rule, and
    // one without the other is treated as a logic error.
    const bool vertex = program.vertexModule != VK_NULL_HANDLE;
    const bool fragment = program.fragmentModule != VK_NULL_HANDLE;
    if (vertex != fragment) {
        throw std::logic_error("partial native PICA Vulkan shader ownership");
    }
    if (vertex) {
        return;
    }
    // Resolved before any module is created, so a throw here leaves nothing to destroy.
    const std::vector<std::uint32_t> fragmentWords = ResolveNativePicaShaderSpirv(
        view.fragmentShaderSource, Wexor::PicaAotShaderStage::Fragment, false, "native_pica_fallback.frag");
    const VkShaderModule vertexModule = CreateShaderModuleFromSpirv(program.vertexSpirv);
    VkShaderModule fragmentModule = VK_NULL_HANDLE;
    // The vertex module is still held only by a local, so it must be destroyed here before the
    // exception travels on.
    try {
        fragmentModule = CreateShaderModuleFromSpirv(fragmentWords);
    } catch (...) {
        vkDestroyShaderModule(device_, vertexModule, nullptr);
        throw;
    }
    // Both handles are stored only after both creations succeeded, so a failed call leaves the
    // program without modules and a later call can try again.
    program.vertexModule = vertexModule;
    program.fragmentModule = fragmentModule;
    ++nativePicaTotals_.shaderPairsCreated;
}

}  // namespace Frelk
