/*
 * Fixes the text under which each stored snapshot member is found in a savestate, as compile-time
 * character arrays and nothing else. The outermost group names sections and the lists or objects
 * inside them; the other groups name the members of one record each. Different records reuse the
 * same text, such as "image_width", so a key has meaning only inside the object that holds it, and
 * the nested namespaces keep the equal constant names apart. A constant can be renamed freely in
 * code, but changing its string means that documents written with the old text no longer match.
 * Being inline, each array is one object shared by every translation unit that includes the
 * header.
 */
#pragma once

// The savestate document's names for the backend state snapshots (PicaRenderTypes.h): the sections, and
// the key of every member that is stored, grouped by record. The savestate writer and reader both use
// these, so a key is spelled once.

namespace Frelk::RendererDuomar {

// The savestate sections of the backend snapshots and the lists inside them.
namespace PicaStateSnapshotSectionKeys {
inline constexpr char kTextureCache[] = "native_pica_texture_cache";
inline constexpr char kEntries[] = "entries";
inline constexpr char kColorTargets[] = "native_pica_color_targets";
inline constexpr char kPresentationState[] = "native_pica_presentation_state";
inline constexpr char kDisplayImages[] = "display_images";
// Names the object whose members use PicaPresentedTransferKeys, not a list like the display images
// beside it.
inline constexpr char kLastPresentedTransfer[] = "last_presented_transfer";
inline constexpr char kGuestFramebuffers[] = "native_pica_guest_framebuffers";
inline constexpr char kTargets[] = "targets";      // of the colour targets and of the guest framebuffers
inline constexpr char kAvailable[] = "available";  // of every section
}  // namespace PicaStateSnapshotSectionKeys

// PicaTextureCacheEntrySnapshot, member by member in order.
namespace PicaTextureCacheEntryKeys {
inline constexpr char kContentHash[] = "content_hash";
inline constexpr char kReplacementGeneration[] = "replacement_generation";
inline constexpr char kPhysicalAddress[] = "physical_address";
inline constexpr char kSourceWidth[] = "source_width";
inline constexpr char kSourceHeight[] = "source_height";
inline constexpr char kNativeFormat[] = "native_format";
inline constexpr char kNativeType[] = "native_type";
inline constexpr char kNativeWrapS[] = "native_wrap_s";
inline constexpr char kNativeWrapT[] = "native_wrap_t";
inline constexpr char kMinLinear[] = "min_linear";
inline constexpr char kMagLinear[] = "mag_linear";
inline constexpr char kMipLinear[] = "mip_linear";
inline constexpr char kLodBiasRaw[] = "lod_bias_raw";
inline constexpr char kMinMipLevel[] = "min_mip_level";
inline constexpr char kMaxMipLevel[] = "max_mip_level";
inline constexpr char kCustomReplacement[] = "custom_replacement";
inline constexpr char kImageWidth[] = "image_width";
inline constexpr char kImageHeight[] = "image_height";
inline constexpr char kMipLevels[] = "mip_levels";
// The value 1 marks a shadow image, which the snapshot check accepts only with a single mip level
// and no replacement.
inline constexpr char kImageFormat[] = "image_format";
inline constexpr char kCustomReplacementHash[] = "custom_replacement_hash";
inline constexpr char kCustomReplacementPending[] = "custom_replacement_pending";
inline constexpr char kCustomReplacementReady[] = "custom_replacement_ready";
// Tells whether the entry has a copy producer; the producer checks on completion id, source,
// encoding and spans concern only an entry that has one.
inline constexpr char kHasCopyProducer[] = "has_copy_producer";
inline constexpr char kCopyProducerNamespace[] = "copy_producer_namespace";
inline constexpr char kCopyProducerCompletionId[] = "copy_producer_completion_id";
inline constexpr char kCopyProducerAfterDrawSubmissionId[] = "copy_producer_after_draw_submission_id";
// The copy_producer_ prefix is needed because the producer's members lie flat in the entry:
// without it, the producer's source width and height would collide with the entry's own
// source_width and source_height.
inline constexpr char kCopyProducerSourcePhysicalAddress[] = "copy_producer_source_physical_address";
inline constexpr char kCopyProducerSourceWidth[] = "copy_producer_source_width";
inline constexpr char kCopyProducerSourceHeight[] = "copy_producer_source_height";
inline constexpr char kCopyProducerSourceNativeFormat[] = "copy_producer_source_native_format";
// A list of 1 to 4,096 records, each spelled with PicaRawCopySpanKeys.
inline constexpr char kCopyProducerSpans[] = "copy_producer_spans";
inline constexpr char kCopyProducerColorEncoding[] = "copy_producer_color_encoding";
inline constexpr char kCopyProducerSceneEffectsResolved[] = "copy_producer_scene_effects_resolved";
// Holds the bytes of the whole mip chain, not just the top level: an 8 x 8 image with 4 levels
// stores 64 + 16 + 4 + 1 = 85 pixels.
inline constexpr char kPixelBytes[] = "pixel_bytes";
}  // namespace PicaTextureCacheEntryKeys

// PicaRawCopySpan, inside a texture entry's copy producer spans.
namespace PicaRawCopySpanKeys {
inline constexpr char kSourceAddress[] = "source_address";
// Destinations must ascend without overlapping, so a span of 0x100 bytes at 0x1000 requires the
// next one to start at 0x1100 or later.
inline constexpr char kDestinationAddress[] = "destination_address";
inline constexpr char kByteCount[] = "byte_count";
}  // namespace PicaRawCopySpanKeys

// PicaRenderTargetColorSnapshot, member by member in order.
namespace PicaRenderTargetColorKeys {
inline constexpr char kRenderTargetNamespace[] = "render_target_namespace";
inline constexpr char kColorPhysicalAddress[] = "color_physical_address";
inline constexpr char kDepthPhysicalAddress[] = "depth_physical_address";
inline constexpr char kFramebufferWidth[] = "framebuffer_width";
inline constexpr char kFramebufferHeight[] = "framebuffer_height";
inline constexpr char kFramebufferColorFormat[] = "framebuffer_color_format";
inline constexpr char kFramebufferDepthFormat[] = "framebuffer_depth_format";
// Zero is a special case: the image then has the framebuffer's size and the guides are absent,
// while any other value requires all of them.
inline constexpr char kRenderScalePermille[] = "render_scale_permille";
inline constexpr char kImageWidth[] = "image_width";
inline constexpr char kImageHeight[] = "image_height";
inline constexpr char kSampleCount[] = "sample_count";
inline constexpr char kWBuffering[] = "w_buffering";
inline constexpr char kSceneEffectsResolved[] = "scene_effects_resolved";
// The pixel layout is part of this key and of those below, so storing another layout under the
// same key would make old bytes be misread. A 400 x 240 image needs 400 x 240 x 4 = 384,000 bytes
// here.
inline constexpr char kColorRgba8[] = "color_rgba8";
inline constexpr char kNormalGuide[] = "normal_guide_rgba8";
inline constexpr char kMaterialGuide[] = "material_guide_rgba8";
// Four 16-bit floats make 8 bytes per pixel, twice the colour's size: 768,000 bytes for 400 x 240.
inline constexpr char kRigidMotionGuide[] = "rigid_motion_guide_rgba16_float_le";
inline constexpr char kAmbientGuide[] = "ambient_guide_rgba8";
inline constexpr char kShadowStorage[] = "shadow_r32_uint_le";
// May be absent; otherwise one little-endian 32-bit float per pixel, each within 0..1.
inline constexpr char kDepth[] = "depth_float32_le";
inline constexpr char kStencil[] = "stencil_u8";
}  // namespace PicaRenderTargetColorKeys

// PicaDisplayImageColorSnapshot, member by member in order.
namespace PicaDisplayImageColorKeys {
inline constexpr char kRenderTargetNamespace[] = "render_target_namespace";
inline constexpr char kOutputPhysicalAddress[] = "output_physical_address";
inline constexpr char kImageWidth[] = "image_width";
inline constexpr char kImageHeight[] = "image_height";
// Decides whether colour is expected: an initialized image must carry width x height x 4 bytes,
// and an uninitialized one must carry none.
inline constexpr char kInitialized[] = "initialized";
inline constexpr char kSceneEffectsResolved[] = "scene_effects_resolved";
inline constexpr char kColorRgba8[] = "color_rgba8";
inline constexpr char kHasDepthTarget[] = "has_depth_target";
// From here on the keys repeat the first eight of PicaRenderTargetColorKeys in the same order. The
// prefix keeps this namespace apart from the display image's own render_target_namespace in the
// same object.
inline constexpr char kDepthTargetNamespace[] = "depth_target_namespace";
inline constexpr char kDepthTargetColorPhysicalAddress[] = "depth_target_color_physical_address";
inline constexpr char kDepthTargetDepthPhysicalAddress[] = "depth_target_depth_physical_address";
inline constexpr char kDepthTargetFramebufferWidth[] = "depth_target_framebuffer_width";
inline constexpr char kDepthTargetFramebufferHeight[] = "depth_target_framebuffer_height";
inline constexpr char kDepthTargetFramebufferColorFormat[] = "depth_target_framebuffer_color_format";
inline constexpr char kDepthTargetFramebufferDepthFormat[] = "depth_target_framebuffer_depth_format";
inline constexpr char kDepthTargetRenderScalePermille[] = "depth_target_render_scale_permille";
}  // namespace PicaDisplayImageColorKeys

// The persistent scanout of PicaPresentationStateSnapshot: whether it is held, then the stored
// members of its PicaDisplayTransferView (completionId, namespaceId, inputAddress, outputAddress, the four
// sizes, flags, present, presentationMode); the others are not stored and load as zero.
namespace PicaPresentedTransferKeys {
// Same text as the section-level key, but here it tells whether a scanout is held inside the
// presentation state.
inline constexpr char kAvailable[] = "available";
inline constexpr char kCompletionId[] = "completion_id";
inline constexpr char kRenderTargetNamespace[] = "render_target_namespace";
inline constexpr char kInputPhysicalAddress[] = "input_physical_address";
inline constexpr char kOutputPhysicalAddress[] = "output_physical_address";
inline constexpr char kInputWidth[] = "input_width";
inline constexpr char kInputHeight[] = "input_height";
inline constexpr char kOutputWidth[] = "output_width";
inline constexpr char kOutputHeight[] = "output_height";
inline constexpr char kFlags[] = "flags";
inline constexpr char kPresent[] = "present";
// The presentation state check accepts only 0 or 1 for a persistent scanout.
inline constexpr char kPresentationMode[] = "presentation_mode";
}  // namespace PicaPresentedTransferKeys

}  // namespace Frelk::RendererDuomar
