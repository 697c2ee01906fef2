// The outside animation engine behind `pagitem`.
#include "ui/anim/pag_item.h"

#include <tinyxml2.h>

#include "base/strings.h"
#include "platform/machine/paths.h"
#include "platform/processes/process.h"
#include "ui/anim/moranth.h"
#include "ui/resource_locator.h"

namespace zeph::ui {

namespace {

// A function-local static, so the setting exists on first use. nullopt means the resource folder.
std::optional<std::u16string>& EngineFolderSetting() {
    static std::optional<std::u16string> folder;
    return folder;
}

std::u16string EngineFolder() {
    const auto& set = EngineFolderSetting();
    return set ? *set : ResourceLocator::Instance().Folder();
}

// Puts exactly one backslash between folder and name unless the folder already ends in one. An
// empty folder gives the name alone.
std::u16string InFolder(std::u16string folder, std::u16string_view name) {
    if (!folder.empty() && folder.back() != u'\\') {
        folder += u'\\';
    }
    return folder + std::u16string(name);
}

// A drive form such as "C:..." or any path starting with a backslash counts as absolute.
bool IsAbsoluteWindowsPath(std::u16string_view path) {
    return (path.size() >= 2 && path[1] == u':') || (!path.empty() && path[0] == u'\\');
}

// A missing attribute gives `fallback`; a present one goes through ParseInt.
int IntAttr(const tinyxml2::XMLElement* e, const char* name, int fallback) {
    const char* v = e->Attribute(name);
    return v != nullptr ? ParseInt(v) : fallback;
}

}  // namespace

// `callback`'s address is handed to Open. It must stay put while the engine lives, which holding
// Engine through a unique_ptr ensures.
struct CBkPagItem::Engine {
    platform::SharedLibrary library;
    IPagEngine* object = nullptr;
    IPagItemCallBack callback{};

    ~Engine() {
        // The object goes before the code that implements it.
        if (object != nullptr) {
            object->table->Release(object);
        }
    }
};

void CBkPagItem::SetEngineFolder(std::optional<std::u16string> folder) {
    EngineFolderSetting() = std::move(folder);
}

CBkPagItem::CBkPagItem() : CBkWindow("pagitem") {}

CBkPagItem::~CBkPagItem() {
    // Unregisters from the timeline before the engine is released, so no tick reaches a released
    // object.
    StopTicking();
    m_engine.reset();
}

bool CBkPagItem::Load(const tinyxml2::XMLElement* xml) {
    if (!CBkWindow::Load(xml)) {
        return false;
    }
    // A second Load replaces the nodes rather than adding to them.
    m_nodes.clear();
    for (const auto* e = xml->FirstChildElement("animate_node"); e != nullptr;
         e = e->NextSiblingElement("animate_node")) {
        PagNode node;
        node.type = IntAttr(e, "type", 1);
        node.startFrame = IntAttr(e, "startframe", 0);
        node.endFrame = IntAttr(e, "endframe", 0);
        node.durationMs = IntAttr(e, "durationms", 0);
        node.loop = IntAttr(e, "loop", 0);
        node.canInterrupt = IntAttr(e, "caninterrupt", 1);
        if (const char* rgn = e->Attribute("rgn")) {
            node.rgn = rgn;
        }
        // When two nodes share a type, the later one wins.
        m_nodes.insert_or_assign(node.type, std::move(node));
    }
    return true;
}

AttrResult CBkPagItem::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "offscreen") {
        m_offscreen = ParseInt(value);
        return AttrResult::Repaint;
    }
    if (name == "rgbfix") {
        m_rgbFix = ParseInt(value);
        return AttrResult::Repaint;
    }
    if (name == "pagfile") {
        m_pagFile = value;
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

bool CBkPagItem::HasEngine() {
    // The engine is loaded at most once per element, and a failure is remembered. A later pagfile
    // change therefore does not retry.
    if (m_engineTried) {
        return m_engine != nullptr;
    }
    m_engineTried = true;
    // Without a pagfile no library is loaded.
    if (m_pagFile.empty()) {
        return false;
    }
    auto engine = std::make_unique<Engine>();
    const std::u16string folder = EngineFolder();
    if (folder.empty() ||
        platform::SharedLibrary::Load(InFolder(folder, MORANTH_FILE_NAME), engine->library) !=
            platform::WinError::Success) {
        return false;
    }
    auto getClassObject =
        reinterpret_cast<MoranthGetClassObjectFn>(engine->library.Symbol(MORANTH_GET_CLASS_OBJECT));
    if (getClassObject == nullptr || getClassObject(MORANTH_CLASS_ID, &engine->object) != 0 ||
        engine->object == nullptr || engine->object->table == nullptr) {
        // Cleared so that the Engine's destructor, run on return, calls no Release on an object
        // that was not handed out properly.
        engine->object = nullptr;
        return false;
    }
    // ".pag" is appended to the name, and relative names are resolved in the resource folder.
    std::u16string file = Utf8ToUtf16(m_pagFile) + u".pag";
    if (!IsAbsoluteWindowsPath(file)) {
        file = InFolder(ResourceLocator::Instance().Folder(), file);
    }
    // Without a host form of the path the engine is not used.
    const auto host = platform::ToHostPath(file);
    engine->callback.context = this;
    // Capture-free lambdas convert to the plain function pointers the C table needs. `context`
    // brings back the element.
    engine->callback.FrameReady = [](void* context) {
        auto* self = static_cast<CBkPagItem*>(context);
        self->m_frameDirty = true;
        self->NotifyInvalidate();
    };
    engine->callback.PlayEnded = [](void* context, int type) {
        auto* self = static_cast<CBkPagItem*>(context);
        // Ignores the end of a range that is no longer the one playing, for example one that was
        // interrupted.
        if (self->m_playing && self->m_playingType == type) {
            self->StopTicking();
        }
    };
    if (!host || engine->object->table->Open(engine->object, Utf8ToUtf16(*host).c_str(),
                                             m_offscreen, m_rgbFix, &engine->callback) == 0) {
        // On a failed Open the Engine is discarded here, and its destructor releases the object
        // before the library goes.
        return false;
    }
    m_engine = std::move(engine);
    return true;
}

CBkAnimationTimelineManager* CBkPagItem::Timeline() const {
    return m_container != nullptr ? m_container->AnimationTimeline() : nullptr;
}

bool CBkPagItem::Play(int type) {
    const auto it = m_nodes.find(type);
    if (it == m_nodes.end() || !HasEngine()) {
        return false;
    }
    // Only a playing range whose node sets caninterrupt to 0 blocks a new play. A playing type
    // with no node does not block.
    if (m_playing) {
        const auto current = m_nodes.find(m_playingType);
        if (current != m_nodes.end() && current->second.canInterrupt == 0) {
            return false;
        }
    }
    const PagNode& node = it->second;
    const PagRange range{node.type, node.startFrame, node.endFrame, node.durationMs, node.loop};
    // The flags are set before the engine's Play because PlayEnded may fire inside it and call
    // StopTicking.
    m_playing = true;
    m_playingType = type;
    m_frameDirty = true;
    m_engine->object->table->Play(m_engine->object, &range);
    NotifyInvalidate();
    if (!m_playing) {
        return true;  // a range that ended at once
    }
    // Without a timeline nothing calls Advance, so the play stays on its first frame.
    if (CBkAnimationTimelineManager* timeline = Timeline()) {
        timeline->Register(this);
        // The starting point for the first tick's elapsed time.
        m_lastTick = timeline->NowMs();
    }
    return true;
}

void CBkPagItem::StopTicking() {
    m_playing = false;
    if (CBkAnimationTimelineManager* timeline = Timeline()) {
        timeline->Unregister(this);
    }
}

void CBkPagItem::OnAnimationTick(std::uint64_t nowMs) {
    // The elapsed time is capped at 2^30 ms so the cast to int cannot overflow. A clock reading
    // below m_lastTick wraps to a huge unsigned value and is capped too.
    const auto ms = static_cast<int>(std::min<std::uint64_t>(nowMs - m_lastTick, 1u << 30));
    m_lastTick = nowMs;
    if (m_engine && ms > 0) {
        m_engine->object->table->Advance(m_engine->object, ms);
    }
}

void CBkPagItem::OnPaint(platform::DeviceContext& dc) {
    // The first paint plays range 1 once, whether or not that play succeeds.
    if (!m_autoPlayed) {
        m_autoPlayed = true;
        Play(1);
    }
    const int w = m_rect.Width();
    const int h = m_rect.Height();
    if (!m_engine || w <= 0 || h <= 0) {
        return;
    }
    // A new bitmap is made whenever the element's size changes, which forces a render.
    if (!m_frame || m_frame->Width() != w || m_frame->Height() != h) {
        m_frame.emplace(w, h);
        m_frameDirty = true;
    }
    if (m_frameDirty) {
        m_frameDirty = false;
        // Cleared first because the engine draws into pixels that start transparent.
        m_frame->Clear(0);
        const int drawn = m_engine->object->table->Render(m_engine->object, m_frame->Row(0), w, h,
                                                          m_frame->Stride());
        m_frame->MarkDirty();
        // When nothing was drawn, it is cleared again so that partial writes never show.
        if (drawn == 0) {
            m_frame->Clear(0);
        }
    }
    dc.AlphaBlend(*m_frame, {0, 0, w, h}, m_rect, m_alpha);
}

}  // namespace zeph::ui
