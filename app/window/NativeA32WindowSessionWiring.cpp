// The window session's wiring: the context each component is built from, naming the session members it
// reaches for the whole session, and the binding of the components to the objects setup made. The
// components are built in the session's member order; a context only binds references, so it may name
// members that are constructed after the component that receives it, but never a slot setup fills.

#include "app/window/NativeSessionMembers.h"

#include "app/window/setup/NativeSessionSetup.h"
#include "runtime/guest/process/NativeA32Process.h"

namespace WexorA32Window {

// Gives each session component its references to the others and passes on the objects that setup
// made. The context methods supply the lasting links, and RebindComponents supplies the
// replaceable objects, read from the setup slots through Objects and SetupContext. Where a context
// calls State() on a component instead of naming it, that component must already be constructed:
// drain_ before presentation_, frame_ before refresh_, both presentation_ and frame_ before
// links_, and all of drain_, presentation_, frame_ and refresh_ before savestates_. Members such
// as hostFrameStats_ and renderStream_ go into several contexts, so a change made through one
// shows through the others.
NativeVisualPresentationContext NativeSessionMembers::PresentationContext() {
    // Designated initializers must follow the order in which the struct declares its fields, here
    // and in the contexts below. The drain is passed as its state only, so the presentation cannot
    // call the drain's own methods through this context.
    return NativeVisualPresentationContext{.launch = launch_,
                                           .drainState = drain_.State(),
                                           .sceneViewProbe = sceneViewProbe_,
                                           .playerTimingProbe = playerTimingProbe_,
                                           .lightingProbe = lightingProbe_,
                                           .hostFrameStats = hostFrameStats_,
                                           .visualSampleCadence = visualSampleCadence_,
                                           .renderStream = renderStream_};
}

// Names no other component, so it puts no demand on construction order. The dependency runs the
// other way: the frame, refresh, savestates and setup contexts receive appliers_ whole.
NativeSessionAppliersContext NativeSessionMembers::AppliersContext() {
    // candidateDispatch_ is move-assigned at setup, so the object stays in place and this
    // reference goes on naming the live state. A copy would keep the state from before setup.
    return NativeSessionAppliersContext{.launch = launch_,
                                        .topScreenConfig = topScreenConfig_,
                                        .sessionError = error_,
                                        .hdFontRuntime = hdFontRuntime_,
                                        .hdFontsLoaded = hdFontsLoaded_,
                                        .frameRateContract = frameRateContract_,
                                        .projectionState = projectionState_,
                                        .candidateDispatch = candidateDispatch_};
}

NativeHostFrameContext NativeSessionMembers::FrameContext() {
    // The presentation field is the whole component here and in the refresh context. In the
    // savestates, links and setup contexts the same field name means presentation_.State(), so
    // check which one a context carries before moving code between them.
    return NativeHostFrameContext{.launch = launch_,
                                  .topScreenConfig = topScreenConfig_,
                                  .hdFontRuntime = hdFontRuntime_,
                                  .frameRateContract = frameRateContract_,
                                  .projectionState = projectionState_,
                                  .inputTimeline = inputTimeline_,
                                  .singleScreenInput = singleScreenInput_,
                                  .hostFrameStats = hostFrameStats_,
                                  .visualSampleCadence = visualSampleCadence_,
                                  .presentation = presentation_,
                                  .renderStream = renderStream_,
                                  .appliers = appliers_};
}

// The refresh is not given frame_, only the mouse flag inside the frame's control polling. As the
// flag is bound by reference, a value the frame sets after construction is seen here; a copied
// bool would stay at its value from construction.
NativeGuestRefreshContext NativeSessionMembers::RefreshContext() {
    return NativeGuestRefreshContext{.launch = launch_,
                                     .topScreenConfig = topScreenConfig_,
                                     .sceneViewProbe = sceneViewProbe_,
                                     .candidateDispatch = candidateDispatch_,
                                     .drain = drain_,
                                     .inputTimeline = inputTimeline_,
                                     .singleScreenInput = singleScreenInput_,
                                     .hostFrameStats = hostFrameStats_,
                                     .presentation = presentation_,
                                     .gameplayMouseOwned = frame_.State().controlPolling.gameplay_mouse_owned,
                                     .guestWaitLimit = guestWaitLimit_,
                                     .appliers = appliers_};
}

// The widest of the component contexts: beside session members it reaches into state held by the
// drain, the refresh, the presentation and the frame, since each of them keeps its own state
// instead of leaving it in the session.
NativeSessionSavestatesContext NativeSessionMembers::SavestatesContext() {
    // Two pairs of fields overlap. actorVisibility is part of the projectionState passed beside
    // it, and presentation is the state inside visualPresentation, so a value changed through one
    // name is changed for the other too.
    return NativeSessionSavestatesContext{.launch = launch_,
                                          .sessionError = error_,
                                          .topScreenConfig = topScreenConfig_,
                                          .hdFontRuntime = hdFontRuntime_,
                                          .compositionTracker = compositionTracker_,
                                          .actorVisibility = projectionState_.actorVisibility,
                                          .frameRateContract = frameRateContract_,
                                          .candidateDispatch = candidateDispatch_,
                                          .projectionState = projectionState_,
                                          .drainState = drain_.State(),
                                          .singleScreenInput = singleScreenInput_,
                                          .hostFrameStats = hostFrameStats_,
                                          .refresh = refresh_.State(),
                                          .visualSampleCadence = visualSampleCadence_,
                                          .visualPresentation = presentation_,
                                          .presentation = presentation_.State(),
                                          .controlPolling = frame_.State().controlPolling,
                                          .renderStream = renderStream_,
                                          .appliers = appliers_};
}

// The links get the states of the frame and the presentation because configuring the stream writes
// straight into them: the time anchors, the trace settings and the pointer to the statistics that
// render work is charged to.
NativeRendererLinksContext NativeSessionMembers::LinksContext() {
    // The links pass addresses of counters in hostFrameStats_ to the renderer's callbacks and
    // store its own address in the presentation's state. They reset it by assignment, which keeps
    // those pointers valid; putting another object in its place would not.
    return NativeRendererLinksContext{.launch = launch_,
                                      .hostFrameStats = hostFrameStats_,
                                      .frame = frame_.State(),
                                      .presentation = presentation_.State(),
                                      .renderStream = renderStream_};
}

// Reads the slots as they are at the moment of the call and returns the result by value. A slot
// filled or replaced later does not alter a set already taken, so such a change needs a new call
// and a rebind.
NativeSessionObjects NativeSessionMembers::Objects() {
    return SessionObjectsOf(SetupContext());
}

void NativeSessionMembers::RebindComponents() {
    // Taken once, so that the six components below share the same set.
    const NativeSessionObjects objects = Objects();
    presentation_.Bind(objects);
    appliers_.Bind(objects);
    frame_.Bind(objects);
    refresh_.Bind(objects);
    // For the links this only stores the new set. Renderer callbacks installed earlier keep the
    // process and host services they captured until InstallPhysicalMemoryAccess runs again.
    links_.Bind(objects);
    savestates_.Bind(objects);
}

// Calls into appliers_, savestates_, drain_, presentation_ and frame_, so those must be
// constructed first; refresh_ is only named. It gathers references and fills no slot itself, which
// lets Objects use it just to read the slots.
NativeSessionSetupContext NativeSessionMembers::SetupContext() {
    // Some slots lie inside states that are passed as well: picaBackend in presentation, and
    // preparationBackend, presentationScheduler and refreshPacer in frame. Both names lead to one
    // slot, so filling picaBackend also fills the one that the presentation and the savestates
    // see. The frame and presentation fields are states, while hostFrame and visualPresentation
    // are the components.
    return NativeSessionSetupContext{.launch = launch_,
                                     .topScreenConfig = topScreenConfig_,
                                     .topScreenConfigRevision = appliers_.TopScreenConfigRevision(),
                                     .sessionError = error_,
                                     .topScreenConfigRuntime = topScreenConfigRuntime_,
                                     .controlConfigRuntime = controlConfigRuntime_,
                                     .manifest = manifest_,
                                     .scenarioBootstrap = scenarioBootstrap_,
                                     .textureOverridePackStorage = textureOverridePackStorage_,
                                     .textureOverridePack = textureOverridePack_,
                                     .hdFontRuntime = hdFontRuntime_,
                                     .hdFontsLoaded = hdFontsLoaded_,
                                     .picaFrontend = picaFrontend_,
                                     .languageSettings = languageSettings_,
                                     .savestateLibrary = savestates_.State().savestateLibrary,
                                     .savestateCompatibility = savestates_.State().savestateCompatibility,
                                     .hostServices = hostServices_,
                                     .frameRateContract = frameRateContract_,
                                     .frameRatePolicy = frameRatePolicy_,
                                     .projectionState = projectionState_,
                                     .blockTraceWriter = blockTraceWriter_,
                                     .sceneViewProbe = sceneViewProbe_,
                                     .playerTimingProbe = playerTimingProbe_,
                                     .playerTemporalBridge = playerTemporalBridge_,
                                     .compositionTracker = compositionTracker_,
                                     .process = process_,
                                     .uiBridge = uiBridge_,
                                     .hookSitePlan = hookSitePlan_,
                                     .candidateDispatch = candidateDispatch_,
                                     .physicalMemoryView = physicalMemoryView_,
                                     .textureOverrideRuntime = textureOverrideRuntime_,
                                     .submissionQueue = submissionQueue_,
                                     .drainState = drain_.State(),
                                     .rawDrawRecorder = drain_.RawDrawRecorder(),
                                     .semanticTrace = semanticTrace_,
                                     .inputTimeline = inputTimeline_,
                                     .singleScreenInput = singleScreenInput_,
                                     .window = window_,
                                     .renderingApi = renderingApi_,
                                     .picaBackend = presentation_.State().picaBackend,
                                     .sceneEnvironment = sceneEnvironment_,
                                     .preparationBackend = frame_.State().preparationBackend,
                                     .titleBackend = titleBackend_,
                                     .engineGui = engineGui_,
                                     .velloruTextRuntime = velloruTextRuntime_,
                                     .pauseTransactionRuntime = pauseTransactionRuntime_,
                                     .systemPageRuntime = systemPageRuntime_,
                                     .itemDescriptionRuntime = itemDescriptionRuntime_,
                                     .wideItemsRuntime = wideItemsRuntime_,
                                     .gameplayRuntime = gameplayRuntime_,
                                     .objectBank = objectBank_,
                                     .rainAdapter = rainAdapter_,
                                     .uiRenderBackend = uiRenderBackend_,
                                     .uiRenderer = uiRenderer_,
                                     .dspHle = dspHle_,
                                     .audioPlayer = audioPlayer_,
                                     .presentationScheduler = frame_.State().presentationScheduler,
                                     .refreshPacer = frame_.State().refreshPacer,
                                     .visualSampleCadence = visualSampleCadence_,
                                     .presentation = presentation_.State(),
                                     .appliers = appliers_,
                                     .frame = frame_.State(),
                                     .savestates = savestates_,
                                     .visualPresentation = presentation_,
                                     .hostFrame = frame_,
                                     .refresh = refresh_,
                                     .guestWaitLimit = guestWaitLimit_};
}

}  // namespace WexorA32Window
