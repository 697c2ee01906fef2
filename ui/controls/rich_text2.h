// The object-tree rich text (`richtext2`): `text` objects with a style class
// and `char` sub-pieces, `break` and `offset` objects, laid out line by line
// like rich text and drawn through IRichTextGraphics. Each object may have
// an id and a message it sends when clicked. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "ui/bk_style.h"
#include "ui/bk_window.h"
#include "ui/controls/rich_graphics.h"

namespace zeph::ui {

class RichFlow;

// What objects share while they are laid out and drawn.
struct Rich2Context {
    std::uint16_t elementFont = 0;
    Colorref elementColor = kNoColor;  // the element's text colour (none: the device context's)
    bool dpiScaled = false;
    bool disabled = false;
    // The element's hover and pushed bits apply to every object.
    std::uint32_t broadcastState = 0;
};

class CBkRichtextObjBase {
  public:
    explicit CBkRichtextObjBase(const char* tag, CBkRichtextObjBase* parent)
        : m_tag(tag), m_parent(parent) {}
    virtual ~CBkRichtextObjBase() = default;
    CBkRichtextObjBase(const CBkRichtextObjBase&) = delete;
    CBkRichtextObjBase& operator=(const CBkRichtextObjBase&) = delete;

    const char* Tag() const { return m_tag; }
    CBkRichtextObjBase* Parent() const { return m_parent; }
    int Id() const { return m_id; }
    std::uint32_t NotifyMsg() const { return m_notifyMsg; }
    // Whether a click on it means something (an id or a message).
    bool Clickable() const { return m_id != 0 || m_notifyMsg != 0; }

    // `id` and `notifymsg`, then the object's own attributes and content.
    void Load(const tinyxml2::XMLElement& xml, int depth);
    virtual void Layout(RichFlow& flow, const Rich2Context& ctx) = 0;
    virtual void Draw(IRichTextGraphics&, const Rich2Context&) const {}
    // The innermost object that has a piece under the point.
    virtual CBkRichtextObjBase* HitTest(Point p);
    // The union of its pieces (and its sub-objects').
    virtual Rect Bounds() const;

    std::uint32_t State() const { return m_state; }
    void SetState(std::uint32_t state) { m_state = state; }
    // The style class it draws with; the default class when it has none.
    virtual const BkStyle& StyleClass() const;

  protected:
    virtual void LoadContent(const tinyxml2::XMLElement&, int) {}

    struct Piece {
        std::u16string text;
        Rect rect;
    };
    std::vector<Piece> m_pieces;
    std::uint32_t m_state = 0;

  private:
    const char* m_tag;
    CBkRichtextObjBase* m_parent;  // not owned; null at the top
    int m_id = 0;
    std::uint32_t m_notifyMsg = 0;
};

// `text` and its `char` sub-pieces: runs of text in the object's class,
// moved down by `adjust` pixels.
class CBkRichtextObj : public CBkRichtextObjBase {
  public:
    explicit CBkRichtextObj(CBkRichtextObjBase* parent, const char* tag = "text")
        : CBkRichtextObjBase(tag, parent) {}
    void Layout(RichFlow& flow, const Rich2Context& ctx) override;
    void Draw(IRichTextGraphics& g, const Rich2Context& ctx) const override;
    CBkRichtextObjBase* HitTest(Point p) override;
    Rect Bounds() const override;
    const BkStyle& StyleClass() const override;
    const std::string& ClassName() const { return m_class; }

  protected:
    void LoadContent(const tinyxml2::XMLElement& xml, int depth) override;

  private:
    struct Segment {
        std::u16string text;
        std::unique_ptr<CBkRichtextObj> sub;
    };
    std::string m_class;
    int m_adjust = 0;
    std::vector<Segment> m_segments;
};

// `char`: a piece of a text object with its own class (else its parent's).
class CBkRichTextSubTextObj : public CBkRichtextObj {
  public:
    explicit CBkRichTextSubTextObj(CBkRichtextObjBase* parent) : CBkRichtextObj(parent, "char") {}
};

// `break`: the next object starts a new line.
class CBkRichBreakObj : public CBkRichtextObjBase {
  public:
    explicit CBkRichBreakObj(CBkRichtextObjBase* parent) : CBkRichtextObjBase("break", parent) {}
    void Layout(RichFlow& flow, const Rich2Context& ctx) override;
};

// `offset`: `length` pixels of space, wrapping like rich text offsets.
class CBkRichOffsetObj : public CBkRichtextObjBase {
  public:
    explicit CBkRichOffsetObj(CBkRichtextObjBase* parent) : CBkRichtextObjBase("offset", parent) {}
    void Layout(RichFlow& flow, const Rich2Context& ctx) override;

  protected:
    void LoadContent(const tinyxml2::XMLElement& xml, int depth) override;

  private:
    int m_length = 0;
};

class CBkRichText2Wnd : public CBkWindow {
  public:
    CBkRichText2Wnd() : CBkWindow("richtext2") {}

    bool Load(const tinyxml2::XMLElement* xml) override;
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPlacement(Point origin, int boxWidth, int boxHeight) override;
    Size CalcSize(std::optional<Size> box) override;
    void OnPaint(platform::DeviceContext& dc) override;
    platform::LResult ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                     platform::LParam lParam) override;
    void SetCursorFromStyle() override;

    const std::vector<std::unique_ptr<CBkRichtextObjBase>>& Objects() const { return m_objects; }
    // The innermost object under the mouse, or null.
    CBkRichtextObjBase* HotObject() const { return m_hot; }
    // The innermost object with a piece at the point, as laid out last.
    CBkRichtextObjBase* ObjectAt(Point p);

  private:
    Rich2Context Context() const;
    Size Layout(const Rect& area);
    void SetHot(CBkRichtextObjBase* object);
    void Click(CBkRichtextObjBase* object);

    std::vector<std::unique_ptr<CBkRichtextObjBase>> m_objects;
    CBkRichtextObjBase* m_hot = nullptr;      // not owned: one of m_objects' tree
    CBkRichtextObjBase* m_pressed = nullptr;  // likewise
    int m_checkDcWinOrg = 0;
    int m_checkDcViewOrg = 0;
    int m_broadcastState = 0;
};

}  // namespace zeph::ui
