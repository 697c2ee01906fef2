// The animation node: playing on the timeline and drawing off-screen.
#include "ui/anim/animate_node.h"

namespace zeph::ui {

// The timeline keeps a raw pointer to each registered handler, so a later Tick would otherwise
// call into a destroyed node.
CBKAnimateNode::~CBKAnimateNode() {
    if (CBkAnimationTimelineManager* timeline = Timeline()) {
        timeline->Unregister(this);
    }
}

AttrResult CBKAnimateNode::SetAttribute(std::string_view name, std::string_view value,
                                        bool loading) {
    CBKAnimateBase* animation = nullptr;
    if (name == "transform") {
        animation = &m_transformAnim;
    } else if (name == "scale") {
        animation = &m_scaleAnim;
    } else if (name == "alpha") {
        animation = &m_alphaAnim;
    }
    if (animation != nullptr) {
        // A new text plays from its start at the next paint.
        animation->Parse(value);
        // HasAnimation looks at all three kinds, so the flag says whether any text is parsed now,
        // not just this one; Paint then calls Play.
        m_playPending = HasAnimation();
        return AttrResult::Repaint;
    }
    if (name == "group") {
        m_group = value;
        return AttrResult::Repaint;
    }
    if (name == "hide_after_play") {
        m_hideAfterPlay = ParseInt(value);
        return AttrResult::Repaint;
    }
    return CBkDialog::SetAttribute(name, value, loading);
}

CBkAnimationTimelineManager* CBKAnimateNode::Timeline() const {
    // The timeline comes only through the container; a node with no container has none, so Play
    // shows the end at once.
    return m_container != nullptr ? m_container->AnimationTimeline() : nullptr;
}

bool CBKAnimateNode::HasAnimation() const {
    return m_transformAnim.IsParsed() || m_scaleAnim.IsParsed() || m_alphaAnim.IsParsed();
}

bool CBKAnimateNode::IsPlaying() {
    CBkAnimationTimelineManager* timeline = Timeline();
    // A timeline replaced under a playing node took the play with it.
    if (m_playing && (timeline == nullptr || !timeline->IsRegistered(this))) {
        m_playing = false;
    }
    return m_playing;
}

bool CBKAnimateNode::Play() {
    // Cleared first, so a Paint that called Play does not start it again on the next paint, even
    // when Play returns false.
    m_playPending = false;
    if (!HasAnimation()) {
        return false;
    }
    for (CBKAnimateBase* a :
         std::initializer_list<CBKAnimateBase*>{&m_transformAnim, &m_scaleAnim, &m_alphaAnim}) {
        a->Reset();
    }
    if (Timeline() == nullptr) {
        ShowEnd();
        return false;
    }
    // Registers and takes the start time, then invalidates once so the first frame is painted
    // before any tick.
    OnAnimationStarted();
    OnAnimationFrame();
    return true;
}

void CBKAnimateNode::ShowEnd() {
    for (CBKAnimateBase* a :
         std::initializer_list<CBKAnimateBase*>{&m_transformAnim, &m_scaleAnim, &m_alphaAnim}) {
        // Stepping by delay plus duration moves each kind to its end: with delay 100 and duration
        // 300 it steps 400 ms.
        a->Step(a->Delay() + a->Duration());
    }
    OnAnimationFrame();
}

void CBKAnimateNode::OnAnimationStarted() {
    CBkAnimationTimelineManager* timeline = Timeline();
    if (timeline == nullptr) {
        return;
    }
    timeline->Register(this);
    m_lastTick = timeline->NowMs();
    m_playing = true;
}

void CBKAnimateNode::OnAnimationStopped() {
    m_playing = false;
    if (CBkAnimationTimelineManager* timeline = Timeline()) {
        timeline->Unregister(this);
    }
}

void CBKAnimateNode::OnAnimationFrame() {
    NotifyInvalidate(m_lastDrawn);
    NotifyInvalidate(DrawnRect());
}

void CBKAnimateNode::OnAnimationTick(std::uint64_t nowMs) {
    // Elapsed time since the previous tick: a last tick at 1000 and a now of 1016 step every
    // parsed kind by 16 ms.
    const float ms = static_cast<float>(nowMs - m_lastTick);
    m_lastTick = nowMs;
    bool changed = false;
    // Stays true when no kind is parsed, so such a node stops at its first tick.
    bool finished = true;
    for (CBKAnimateBase* a :
         std::initializer_list<CBKAnimateBase*>{&m_transformAnim, &m_scaleAnim, &m_alphaAnim}) {
        if (!a->IsParsed()) {
            continue;
        }
        a->Step(ms);
        changed = changed || a->HasChanged();
        finished = finished && a->IsFinished();
    }
    if (changed) {
        OnAnimationFrame();
    }
    if (finished) {
        OnAnimationStopped();
        // When something changed, the frame was invalidated already; otherwise one more
        // invalidation is needed for Paint to run and hide the node.
        if (m_hideAfterPlay != 0 && !changed) {
            // The next paint hides the node.
            OnAnimationFrame();
        }
    }
}

platform::LResult CBKAnimateNode::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                                 platform::LParam lParam) {
    if (message == platform::WM_SHOWWINDOW) {
        // Read before the base class handles the message, so this is the visibility before the
        // change; only a hidden-to-shown change schedules a play.
        const bool wasVisible = IsVisible();
        if (wParam != 0 && !wasVisible) {
            m_playPending = HasAnimation();
        } else if (wParam == 0 && IsPlaying()) {
            OnAnimationStopped();
        }
    }
    return CBkDialog::ProcessMessage(message, wParam, lParam);
}

Rect CBKAnimateNode::DrawnRect() const {
    return m_transformAnim.Apply(m_scaleAnim.Apply(m_rect));
}

std::uint8_t CBKAnimateNode::Opacity() const {
    // Dividing by 255 means an m_alpha of 255 leaves the animation's opacity as it is.
    return static_cast<std::uint8_t>(m_alphaAnim.Opacity() * m_alpha / 255);
}

void CBKAnimateNode::Paint(platform::DeviceContext& dc, const Region* invalid) {
    if (m_playPending) {
        Play();
    }
    const Rect drawn = DrawnRect();
    // Where it was drawn before is repainted by what lies beneath it.
    if (invalid != nullptr && !invalid->Intersects(drawn)) {
        return;
    }
    if (m_hideAfterPlay != 0 && !IsPlaying()) {
        // No play is running, so the node hides itself; an empty last rectangle leaves nothing old
        // for a later frame to invalidate.
        SendElementMessage(platform::WM_SHOWWINDOW, 0);
        m_lastDrawn = {};
        return;
    }
    m_lastDrawn = drawn;
    const std::uint8_t opacity = Opacity();
    if (drawn == m_rect && opacity == 255) {
        CBkDialog::Paint(dc, invalid);
        return;
    }
    if (opacity == 0 || drawn.IsEmpty() || m_rect.IsEmpty()) {
        return;
    }
    const int w = m_rect.Width();
    const int h = m_rect.Height();
    // The bitmap is reused while the node's size is unchanged, and cleared so the previous frame
    // does not show through.
    if (!m_offscreen || m_offscreen->Width() != w || m_offscreen->Height() != h) {
        m_offscreen.emplace(w, h);
    } else {
        m_offscreen->Clear(0);
    }
    {
        platform::DeviceContext off(*m_offscreen);
        // Shifting the origin by the node's top-left makes children, which draw at m_rect's
        // position, land at the bitmap's corner.
        off.SetOrigin({-m_rect.left, -m_rect.top});
        off.SetFont(dc.CurrentFont());
        off.SetTextColor(dc.TextColor());
        // The whole node: once moved, every part of it lands somewhere new.
        CBkDialog::Paint(off, nullptr);
    }
    // The whole bitmap goes into the drawn rectangle, so a scaled node is stretched or shrunk by
    // the blend.
    dc.AlphaBlend(*m_offscreen, Rect{0, 0, w, h}, drawn, opacity);
}

int PlayAnimationGroup(CBkDialog& root, std::string_view group) {
    int started = 0;
    for (const auto& child : root.Children()) {
        if (auto* node = dynamic_cast<CBKAnimateNode*>(child.get())) {
            // Only a Play that returns true counts: a node without a timeline or without a parsed
            // text is not counted.
            if (node->Group() == group && node->Play()) {
                ++started;
            }
        }
        if (child->IsContainer()) {
            started += PlayAnimationGroup(static_cast<CBkDialog&>(*child), group);
        }
    }
    return started;
}

}  // namespace zeph::ui
