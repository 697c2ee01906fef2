// The `animate` element: a container whose children are drawn off-screen
// and copied moved (`transform`), scaled about the centre (`scale`) and
// blended (`alpha`) as its animations run on the host's timeline. A node
// plays when it is first painted and again each time it is shown; with
// `hide_after_play` it hides itself once no play is running. UI thread.
#pragma once

#include <optional>
#include <string>

#include "ui/anim/animation_timeline.h"
#include "ui/anim/bk_animate.h"
#include "ui/bk_dialog.h"

namespace zeph::ui {

class CBKAnimateNode : public CBkDialog, private BkAnimationHandler {
  public:
    CBKAnimateNode() : CBkDialog("animate") {}
    ~CBKAnimateNode() override;

    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void Paint(platform::DeviceContext& dc, const Region* invalid) override;
    platform::LResult ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                     platform::LParam lParam) override;

    // Registers with the host's timeline / unregisters.
    void OnAnimationStarted() override;
    void OnAnimationStopped() override;
    // Repaints where the node was last drawn and where it is now.
    void OnAnimationFrame() override;

    // Plays from the start. Without a timeline (a host without `anim`) the
    // node shows the end of its animations at once and plays nothing;
    // false then, and when no animation parsed.
    bool Play();
    bool IsPlaying();

    const std::string& Group() const { return m_group; }
    bool HideAfterPlay() const { return m_hideAfterPlay != 0; }
    const CBKTransformAnimate& TransformAnimation() const { return m_transformAnim; }
    const CBKScaleAnimate& ScaleAnimation() const { return m_scaleAnim; }
    const CBKAlphaAnimate& AlphaAnimation() const { return m_alphaAnim; }
    // Where the children appear now: the rectangle scaled about its centre,
    // then moved.
    Rect DrawnRect() const;
    std::uint8_t Opacity() const;

  private:
    void OnAnimationTick(std::uint64_t nowMs) override;
    CBkAnimationTimelineManager* Timeline() const;
    bool HasAnimation() const;
    void ShowEnd();

    CBKTransformAnimate m_transformAnim;
    CBKScaleAnimate m_scaleAnim;
    CBKAlphaAnimate m_alphaAnim;
    std::string m_group;
    int m_hideAfterPlay = 0;
    bool m_playPending = false;
    bool m_playing = false;
    std::uint64_t m_lastTick = 0;
    Rect m_lastDrawn;
    std::optional<platform::Bitmap> m_offscreen;
};

// Plays every `animate` node of the group inside `root`; how many started.
int PlayAnimationGroup(CBkDialog& root, std::string_view group);

}  // namespace zeph::ui
