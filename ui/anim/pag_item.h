// The `pagitem` element: an animation file played by the suite's outside
// animation engine (moranth.h), loaded from the engine folder when the
// element first paints. Its `animate_node` children name frame ranges by
// type; the range of type 1 plays when the element is first painted, others
// when a screen asks. Without the engine the element is empty. UI thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/anim/animation_timeline.h"
#include "ui/bk_window.h"

namespace zeph::ui {

struct PagNode {
    int type = 1;
    int startFrame = 0;
    int endFrame = 0;
    int durationMs = 0;
    int loop = 0;
    int canInterrupt = 1;
    std::string rgn;
};

class CBkPagItem : public CBkWindow, private BkAnimationHandler {
  public:
    CBkPagItem();
    ~CBkPagItem() override;

    // The attributes, then the `animate_node` children.
    bool Load(const tinyxml2::XMLElement* xml) override;
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPaint(platform::DeviceContext& dc) override;

    // Plays the range of `type`. False without the engine or such a range,
    // and while a range that cannot be interrupted plays. The play advances
    // on the host's timeline; without one the range's first frame stays.
    bool Play(int type);
    bool IsPlaying() const { return m_playing; }
    // Loads the engine on the first call.
    bool HasEngine();
    const std::map<int, PagNode>& Nodes() const { return m_nodes; }
    const std::string& PagFile() const { return m_pagFile; }

    // Where the engine and relative animation files are looked for (a
    // Windows-form folder); nullopt: the resource folder.
    static void SetEngineFolder(std::optional<std::u16string> folder);

  private:
    struct Engine;
    void OnAnimationTick(std::uint64_t nowMs) override;
    void StopTicking();
    CBkAnimationTimelineManager* Timeline() const;

    int m_offscreen = 0;
    int m_rgbFix = 0;
    std::string m_pagFile;
    std::map<int, PagNode> m_nodes;
    std::unique_ptr<Engine> m_engine;
    bool m_engineTried = false;
    bool m_autoPlayed = false;
    bool m_playing = false;
    int m_playingType = 0;
    std::uint64_t m_lastTick = 0;
    bool m_frameDirty = true;
    std::optional<platform::Bitmap> m_frame;
};

}  // namespace zeph::ui
