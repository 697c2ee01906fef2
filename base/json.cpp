/*
 * Holds a small JSON tree in UTF-16: null, bool, 32-bit integer, string, array and object values,
 * read from text and written back compactly or indented. Reading goes through a Reader that
 * carries the text, the position, the nesting depth and the first error with its line and column.
 * Arrays and objects share ReadContainer and choose each item's kind by its first character. Each
 * child records its container, its index and its key, so a handle can replace the value it refers
 * to in place. A Document tries several root kinds in turn and owns the root that parses.
 */
#include "base/json.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <utility>

#include "base/numbers.h"

namespace cf::BkJson {
namespace {

bool IsWhitespace(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

// substr stops at the end of the text, so a word cut short by the end compares unequal.
bool StartsWith(const Reader& reader, std::u16string_view word) {
    return reader.text.substr(reader.pos, word.size()) == word;
}

void AppendAscii(std::u16string& out, const char* text) {
    for (; *text; ++text) {
        out.push_back(static_cast<unsigned char>(*text));
    }
}

// The two-character escapes, read and written alike: the letter after the
// backslash and the unit it stands for.
constexpr std::pair<char16_t, char16_t> kEscapes[] = {
    {u'"', u'"'},  {u'/', u'/'},  {u'\\', u'\\'}, {u'b', u'\b'},
    {u'f', u'\f'}, {u'n', u'\n'}, {u'r', u'\r'},  {u't', u'\t'},
};

// kEscapes indexed both ways by ASCII unit; 0 where there is no escape.
struct EscapeTables {
    std::array<char16_t, 128> letterOf{};  // unit -> letter
    std::array<char16_t, 128> unitOf{};    // letter -> unit
};

// Fills both directions from kEscapes: letterOf['\n'] is 'n' and unitOf['n'] is '\n'. Units with
// no escape stay 0.
constexpr EscapeTables MakeEscapeTables() {
    EscapeTables tables;
    for (const auto& [letter, unit] : kEscapes) {
        tables.letterOf[unit] = letter;
        tables.unitOf[letter] = unit;
    }
    return tables;
}

constexpr EscapeTables kEscapeTables = MakeEscapeTables();

void WriteQuoted(std::u16string& out, std::u16string_view text) {
    out.push_back(u'"');
    for (char16_t c : text) {
        if (c < kEscapeTables.letterOf.size() && kEscapeTables.letterOf[c] != 0) {
            out.push_back(u'\\');
            out.push_back(kEscapeTables.letterOf[c]);
        } else if ((c >= 1 && c <= 31) || (c >= 127 && c <= 255)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            AppendAscii(out, escape);
        } else {
            out.push_back(c);
        }
    }
    out.push_back(u'"');
}

// Chooses the value reader by the next character, as arrays and objects do.
std::unique_ptr<Value> StartValue(Reader& reader) {
    // Only picks the kind from the next character; the returned value has read nothing yet. Any
    // character that starts no value gives null.
    reader.SkipWhitespace();
    switch (reader.Peek()) {
        case u'"':
            return std::make_unique<ValueString>();
        case u'[':
            return std::make_unique<ValueArray>();
        case u'{':
            return std::make_unique<ValueObject>();
        case u't':
        case u'f':
            return std::make_unique<ValueBool>();
        case u'n':
            return std::make_unique<ValueNull>();
        default:
            if (reader.Peek() == u'-' || (reader.Peek() >= u'0' && reader.Peek() <= u'9')) {
                return std::make_unique<ValueLong>();
            }
            return nullptr;
    }
}

// Reads one value inside a container; error 9 unless the inner reader
// already recorded a more precise error.
std::unique_ptr<Value> ReadNestedValue(Reader& reader) {
    // Both a character that starts no value and a reader that failed without recording an error
    // end up as ValueExpected.
    std::unique_ptr<Value> value = StartValue(reader);
    if (value && value->Read(reader)) {
        return value;
    }
    if (!reader.Failed()) {
        reader.Fail(ErrorCode::ValueExpected);
    }
    return nullptr;
}

// Guards the nesting depth of arrays and objects.
class DepthGuard {
  public:
    // Counts the container being entered, and the destructor undoes it on every return path of
    // ReadContainer.
    explicit DepthGuard(Reader& reader) : m_reader(reader) { ++m_reader.depth; }
    ~DepthGuard() { --m_reader.depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool TooDeep() const { return m_reader.depth > kMaxDepth; }

  private:
    Reader& m_reader;
};

// Reads an array or object: its opening character, then items (read by
// `readItem`, which fails the reader itself) separated by commas up to the
// closing character. Errors name the first thing that is not as expected.
template <typename ReadItem>
int ReadContainer(Reader& reader, char16_t open, char16_t close, ErrorCode openExpected,
                  ReadItem&& readItem) {
    // The depth is raised before the opening character is checked, so TooDeep already counts this
    // container.
    DepthGuard guard(reader);
    reader.SkipWhitespace();
    if (reader.Peek() != open || reader.AtEnd()) {
        reader.Fail(openExpected);
        return 0;
    }
    if (guard.TooDeep()) {
        reader.Fail(ErrorCode::TooDeep);
        return 0;
    }
    ++reader.pos;
    reader.SkipWhitespace();
    // An empty container such as "[]" or "{ }" succeeds without calling readItem.
    if (reader.Peek() == close && !reader.AtEnd()) {
        ++reader.pos;
        return 1;
    }
    for (;;) {
        if (!readItem()) {
            return 0;
        }
        reader.SkipWhitespace();
        if (reader.AtEnd()) {
            reader.Fail(ErrorCode::CommaOrCloseExpected);
            return 0;
        }
        // The separator is consumed before it is checked, so a closing character ends the
        // container in one step.
        const char16_t c = reader.text[reader.pos++];
        if (c == close) {
            return 1;
        }
        if (c != u',') {
            // Steps back so the error position points at the unexpected character itself.
            --reader.pos;
            reader.Fail(ErrorCode::CommaOrCloseExpected);
            return 0;
        }
    }
}

void AppendSpaces(std::u16string& out, int count) {
    if (count > 0) {
        out.append(static_cast<size_t>(count), u' ');
    }
}

}  // namespace

void Reader::SkipWhitespace() {
    while (!AtEnd() && IsWhitespace(text[pos])) {
        ++pos;
    }
}

void Reader::Fail(ErrorCode code) {
    error.code = code;
    const size_t at = pos < text.size() ? pos : text.size();
    int32_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == u'\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    error.line = line;
    error.column = static_cast<int32_t>(at - lineStart) + 1;
}

// ---- Handle ----

Handle& Handle::Empty() {
    // Shared by every failed lookup, so anything written to it lands in one static handle.
    static Handle empty;
    return empty;
}

// Returns the named member, creating it as null if it is absent. A value that is not an object is
// first replaced within its container by an empty object. A value with no container, or a handle
// with no value, yields the shared empty handle.
Handle& Handle::Member(std::u16string_view name) {
    Value* target = m_value;
    if (target == nullptr) {
        return Empty();
    }
    if (target->GetType() != Type::Object) {
        Value* container = target->m_container;
        if (container == nullptr) {
            return Empty();
        }
        // `target` may be this very handle: nothing of it is touched after.
        target = container->ReplaceChild(target, std::make_unique<ValueObject>());
    }
    auto* object = static_cast<ValueObject*>(target);
    if (Value* existing = object->Find(name)) {
        return *existing;
    }
    return *object->Set(std::u16string(name), std::make_unique<ValueNull>());
}

// Yields a copy of the text only for string values; every other kind gives nullopt.
std::optional<std::u16string> Handle::AsString() const {
    if (m_value != nullptr && m_value->GetType() == Type::String) {
        return static_cast<const ValueString*>(m_value)->m_text;
    }
    return std::nullopt;
}

// Like Member, a value of another kind is replaced within its container by a long first; a value
// with no container is left unchanged.
void Handle::SetLong(int32_t number) {
    Value* target = m_value;
    if (target == nullptr) {
        return;
    }
    if (target->GetType() != Type::Long) {
        Value* container = target->m_container;
        if (container == nullptr) {
            return;
        }
        target = container->ReplaceChild(target, std::make_unique<ValueLong>());
    }
    static_cast<ValueLong*>(target)->m_number = number;
}

// ---- Value ----

std::unique_ptr<Value> Value::Create(Type type) {
    // Maps each Type to a new empty value of that kind, as Document::Parse needs for trying root
    // kinds.
    switch (type) {
        case Type::Null:
            return std::make_unique<ValueNull>();
        case Type::Object:
            return std::make_unique<ValueObject>();
        case Type::Bool:
            return std::make_unique<ValueBool>();
        case Type::String:
            return std::make_unique<ValueString>();
        case Type::Long:
            return std::make_unique<ValueLong>();
        case Type::Array:
            return std::make_unique<ValueArray>();
    }
    return nullptr;
}

// Values without children have nothing to replace and return null.
Value* Value::ReplaceChild(Value*, std::unique_ptr<Value>) {
    return nullptr;
}

// Does not skip whitespace or record an error on mismatch; the caller supplies both.
int ValueNull::Read(Reader& reader) {
    if (!StartsWith(reader, u"null")) {
        return 0;
    }
    reader.pos += 4;
    return 1;
}

void ValueNull::Write(std::u16string& out, Layout, int, int) const {
    out += u"null";
}

int ValueBool::Read(Reader& reader) {
    if (StartsWith(reader, u"true")) {
        reader.pos += 4;
        m_value = 1;
        return 1;
    }
    if (StartsWith(reader, u"false")) {
        reader.pos += 5;
        m_value = 0;
        return 1;
    }
    return 0;
}

void ValueBool::Write(std::u16string& out, Layout, int, int) const {
    out += m_value == 1 ? u"true" : u"false";
}

// Reads an optional '-' and then at least one digit. A lone '-' at the very end is an error of its
// own, while a '-' followed by a non-digit just returns 0.
int ValueLong::Read(Reader& reader) {
    bool negative = false;
    if (reader.Peek() == u'-') {
        ++reader.pos;
        if (reader.AtEnd()) {
            reader.Fail(ErrorCode::MinusAtEnd);
            return 0;
        }
        negative = true;
    }
    // Accumulated modulo 2^32, as the 32-bit original does.
    uint32_t value = 0;
    size_t digits = 0;
    while (!reader.AtEnd() && reader.Peek() >= u'0' && reader.Peek() <= u'9') {
        value = value * 10u + static_cast<uint32_t>(reader.Peek() - u'0');
        ++reader.pos;
        ++digits;
    }
    if (digits == 0) {
        return 0;
    }
    // Negation is also done modulo 2^32, so "-1" gives -1, and "4294967297" wraps to 1.
    m_number = static_cast<int32_t>(negative ? 0u - value : value);
    return 1;
}

// Sixteen bytes hold the longest int, "-2147483648", with its terminator.
void ValueLong::Write(std::u16string& out, Layout, int, int) const {
    char text[16];
    std::snprintf(text, sizeof text, "%d", m_number);
    AppendAscii(out, text);
}

// Reads the text between double quotes, turning each escape into its unit. An unescaped control
// character is stored as it is. Error positions point at the end of the text or at the offending
// character.
int ValueString::Read(Reader& reader) {
    reader.SkipWhitespace();
    if (reader.Peek() != u'"' || reader.AtEnd()) {
        reader.Fail(ErrorCode::QuoteExpected);
        return 0;
    }
    ++reader.pos;
    m_text.clear();
    for (;;) {
        if (reader.AtEnd()) {
            reader.Fail(ErrorCode::StringNotTerminated);
            return 0;
        }
        const char16_t c = reader.text[reader.pos];
        if (c == u'"') {
            ++reader.pos;
            return 1;
        }
        if (c != u'\\') {
            m_text.push_back(c);
            ++reader.pos;
            continue;
        }
        ++reader.pos;
        if (reader.AtEnd()) {
            reader.Fail(ErrorCode::StringNotTerminated);
            return 0;
        }
        const char16_t escape = reader.text[reader.pos];
        if (escape == u'u') {
            uint32_t unit = 0;
            for (int k = 1; k <= 4; ++k) {
                if (reader.pos + k >= reader.text.size()) {
                    reader.pos = reader.text.size();
                    reader.Fail(ErrorCode::StringNotTerminated);
                    return 0;
                }
                const int digit = zeph::HexDigitValue(reader.text[reader.pos + k]);
                if (digit < 0) {
                    reader.pos += k;
                    reader.Fail(ErrorCode::BadEscape);
                    return 0;
                }
                unit = (unit << 4) | static_cast<uint32_t>(digit);
            }
            if (unit == 0) {
                reader.Fail(ErrorCode::BadEscape);
                return 0;
            }
            m_text.push_back(static_cast<char16_t>(unit));
            // pos now rests on the last hex digit, and the shared ++pos below steps past it.
            reader.pos += 4;
        } else if (escape < kEscapeTables.unitOf.size() && kEscapeTables.unitOf[escape] != 0) {
            m_text.push_back(kEscapeTables.unitOf[escape]);
        } else {
            reader.Fail(ErrorCode::BadEscape);
            return 0;
        }
        ++reader.pos;
    }
}

void ValueString::Write(std::u16string& out, Layout, int, int) const {
    WriteQuoted(out, m_text);
}

// ---- Array ----

Value* ValueArray::Append(std::unique_ptr<Value> value) {
    // The item's index is its position in the array, which ReplaceChild uses later.
    value->AttachTo(this, m_items.size(), nullptr);
    m_items.push_back(std::move(value));
    return m_items.back().get();
}

// Swaps in the replacement at the child's index; the old child is destroyed by the assignment.
Value* ValueArray::ReplaceChild(Value* child, std::unique_ptr<Value> replacement) {
    const size_t index = child->m_index;
    replacement->AttachTo(this, index, nullptr);
    m_items[index] = std::move(replacement);
    return m_items[index].get();
}

int ValueArray::Read(Reader& reader) {
    return ReadContainer(reader, u'[', u']', ErrorCode::BracketExpected, [&] {
        std::unique_ptr<Value> item = ReadNestedValue(reader);
        if (!item) {
            return false;
        }
        Append(std::move(item));
        return true;
    });
}

// In pretty layout, the array spreads over several lines only when it has more than one item or
// holds an array or object. [1] stays on one line, while [1,2] puts each item on its own indented
// line.
void ValueArray::Write(std::u16string& out, Layout layout, int indent, int step) const {
    const bool pretty = layout == Layout::Pretty;
    bool multiLine = false;
    if (pretty) {
        multiLine = m_items.size() > 1;
        for (const auto& item : m_items) {
            multiLine =
                multiLine || item->GetType() == Type::Array || item->GetType() == Type::Object;
        }
    }
    // In multi-line pretty output, the ", " separator comes before the line break, so each such
    // line ends in a space.
    const char16_t* separator = pretty ? u", " : u",";
    out.push_back(u'[');
    if (multiLine) {
        out += u"\r\n";
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0) {
            out += separator;
            if (multiLine) {
                out += u"\r\n";
            }
        }
        if (multiLine) {
            AppendSpaces(out, indent + step);
        }
        m_items[i]->Write(out, layout, indent + step, step);
    }
    if (multiLine) {
        out += u"\r\n";
        AppendSpaces(out, indent);
    }
    out.push_back(u']');
}

// ---- Object ----

Value* ValueObject::Find(std::u16string_view key) const {
    auto it = m_members.find(key);
    return it == m_members.end() ? nullptr : it->second.get();
}

// Inserts the key or, when it exists, replaces its value. The child keeps a pointer to the key
// stored in the map, which ReplaceChild reads back.
Value* ValueObject::Set(std::u16string key, std::unique_ptr<Value> value) {
    auto it = m_members.find(key);
    if (it == m_members.end()) {
        it = m_members.emplace(std::move(key), nullptr).first;
    }
    value->AttachTo(this, 0, &it->first);
    it->second = std::move(value);
    return it->second.get();
}

Value* ValueObject::ReplaceChild(Value* child, std::unique_ptr<Value> replacement) {
    return Set(*child->m_key, std::move(replacement));
}

// Keys must be quoted strings. A repeated key goes through Set, so the last value read for it
// wins.
int ValueObject::Read(Reader& reader) {
    return ReadContainer(reader, u'{', u'}', ErrorCode::BraceExpected, [&] {
        ValueString key;
        if (!key.Read(reader)) {
            return false;
        }
        reader.SkipWhitespace();
        if (reader.Peek() != u':' || reader.AtEnd()) {
            reader.Fail(ErrorCode::ColonExpected);
            return false;
        }
        ++reader.pos;
        std::unique_ptr<Value> value = ReadNestedValue(reader);
        if (!value) {
            return false;
        }
        Set(std::move(key.m_text), std::move(value));
        return true;
    });
}

// Members come out in the member map's iteration order. Pretty output always breaks lines, even
// for an empty object ("{\r\n}"), and puts each member on its own line with " : ". Compact output
// gives {"a":1,"b":2}.
void ValueObject::Write(std::u16string& out, Layout layout, int indent, int step) const {
    const bool pretty = layout == Layout::Pretty;
    out.push_back(u'{');
    if (pretty) {
        out += u"\r\n";
    }
    bool first = true;
    for (auto it = m_members.begin(); it != m_members.end(); ++it) {
        if (pretty) {
            AppendSpaces(out, indent + step);
            WriteQuoted(out, it->first);
            out += u" : ";
            it->second->Write(out, layout, indent + step, step);
            if (std::next(it) != m_members.end()) {
                out.push_back(u',');
            }
            out += u"\r\n";
        } else {
            if (!first) {
                out.push_back(u',');
            }
            WriteQuoted(out, it->first);
            out.push_back(u':');
            it->second->Write(out, layout, indent + step, step);
        }
        first = false;
    }
    if (pretty) {
        AppendSpaces(out, indent);
    }
    out.push_back(u'}');
}

// ---- Document ----

Document::~Document() = default;

// Tries each root kind from the start of the text with a fresh Reader and keeps the first that
// reads; a bare null is not accepted as a root. On failure, the error kept is the one from the
// last attempt, the object reader.
int Document::Parse(std::u16string_view text) {
    m_root.reset();
    m_value = nullptr;
    m_error = Error{};
    // Root kinds in the order the original tries them; null is not a root.
    static constexpr Type kRootOrder[] = {Type::Bool, Type::Long, Type::String, Type::Array,
                                          Type::Object};
    // Each attempt reads from this one owned copy of the text.
    const std::u16string copy(text);
    for (Type type : kRootOrder) {
        std::unique_ptr<Value> attempt = Value::Create(type);
        Reader reader;
        reader.text = copy;
        if (attempt->Read(reader)) {
            m_root = std::move(attempt);
            m_value = m_root.get();
            m_error = Error{};
            return 1;
        }
        m_error = reader.error;
    }
    return 0;
}

// Compact layout never indents, so the step passed here has no effect on the output.
std::u16string Document::ToString() const {
    std::u16string out;
    if (m_root) {
        m_root->Write(out, Layout::Compact, 0, 4);
    }
    return out;
}

std::u16string Document::ToPrettyString(int step) const {
    std::u16string out;
    if (m_root) {
        m_root->Write(out, Layout::Pretty, 0, step);
    }
    return out;
}

// Gives 1 only when the root is an object that has the member; a missing or non-object root gives
// 0.
int Document::HasMember(std::u16string_view name) const {
    if (!m_root || m_root->GetType() != Type::Object) {
        return 0;
    }
    return static_cast<const ValueObject*>(m_root.get())->Find(name) != nullptr ? 1 : 0;
}

// Starts an object root when there is none, so members can be added to an empty document.
Handle& Document::Member(std::u16string_view name) {
    if (!m_root) {
        m_root = std::make_unique<ValueObject>();
        m_value = m_root.get();
    }
    return m_root->Member(name);
}

}  // namespace cf::BkJson
