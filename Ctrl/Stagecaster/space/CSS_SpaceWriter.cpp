// Writing the whole space as one space script.
#include "space/CSS_BackItem.h"
#include "space/CSS_Space.h"
#include "space/ScriptValues.h"
#include "space/SpaceVariable.h"
#include "space/SpeciesInfo.h"
#include "space/SkinMapEntry.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"
#include "events/CSS_EventAnimation.h"
#include "events/EventCondition.h"
#include "events/SpaceEvent.h"
#include "base/textappender.h"
#include "xml/xmlescape.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

using sc::TextAppender;

namespace {

// Copies `Bytes` bytes (a text of known length) in moves of `Width` bytes, the last one
// overlapping the one before it, unrolled: neither a call nor the string instruction such a copy
// otherwise becomes. The moves go through a vector of that width, which is two 16-byte moves in
// code for any x86-64 processor and one 32-byte move in code for those with AVX2 (the writer of
// such code, WriteInto32, is compiled for them).
template <size_t Width, size_t Bytes> inline void MoveFixed(char *to, const char *from) {
    static_assert(Bytes % 4 == 0 && Width >= 4);
    if constexpr (Bytes == 0) {
        return;
    } else if constexpr (Bytes < Width) {
        MoveFixed<Width / 2, Bytes>(to, from);
    } else {
        typedef char Piece __attribute__((vector_size(Width < 16 ? 16 : Width)));
        auto move = [&](size_t at) {
            if constexpr (Width < 16) {
                char piece[Width];
                std::memcpy(piece, from + at, Width);
                std::memcpy(to + at, piece, Width);
            } else {
                Piece piece;
                std::memcpy(&piece, from + at, Width);
                std::memcpy(to + at, &piece, Width);
            }
        };
        [&]<size_t... I>(std::index_sequence<I...>) {
            (move(I * Width), ...);
        }
        (std::make_index_sequence<Bytes / Width>());
        if constexpr (Bytes % Width != 0)
            move(Bytes - Width);
    }
}

// Joins texts written in the code into one, at compile time: markup around a word known where it
// is written is then copied in one piece.
template <size_t N> struct JoinedText { wchar_t text[N]; };
template <size_t... N> constexpr auto Join(const wchar_t (&...parts)[N]) {
    JoinedText<(N + ...) - sizeof...(N) + 1> out{};
    size_t at = 0;
    (
        [&](const wchar_t *part, size_t n) {
            for (size_t i = 0; i < n; ++i)
                out.text[at++] = part[i];
        }(parts, N - 1),
        ...);
    return out;
}

// Writes the pieces of one record straight into room made for the whole record beforehand
// (TextAppender::Room), without a check per piece: the record's length is bounded first. Markup
// is moved `Width` bytes at a time.
template <size_t Width> class RecordWriter {
public:
    explicit RecordWriter(wchar_t *at) : at_(at) {}
    template <size_t N> void Literal(const wchar_t (&text)[N]) {
        MoveFixed<Width, (N - 1) * sizeof(wchar_t)>(reinterpret_cast<char *>(at_),
                                                    reinterpret_cast<const char *>(text));
        at_ += N - 1;
    }
    void Append(std::wstring_view text) {
        std::memcpy(at_, text.data(), text.size() * sizeof(wchar_t));
        at_ += text.size();
    }
    void Char(wchar_t c) { *at_++ = c; }
    void Decimal(long long value) { at_ = sc::FormatDecimal(at_, value); }
    void Fixed(double value) { at_ = sc::FormatFixed(at_, value); }
    void Fixed(float value) { at_ = sc::FormatFixed(at_, value); }
    // Escaped up to its first null character, in one pass.
    void EscapedPrinted(const std::wstring &text) { at_ = sc::EscapeXmlUntilNullInto(at_, text); }
    wchar_t *End() const { return at_; }

private:
    wchar_t *at_;
};

void AppendEscaped(TextAppender &w, std::wstring_view text) {
    sc::AppendEscapedXml(w, text);
}
// A string escaped as "%s" prints it: up to its first null character.
void AppendEscapedPrinted(TextAppender &w, const std::wstring &text) {
    sc::AppendEscapedXml(w, sc::AsPrinted(text));
}
template <size_t Width> void AppendEscapedPrinted(RecordWriter<Width> &w, const std::wstring &text) {
    w.EscapedPrinted(text);
}

// The most characters a record's escaped text takes.
size_t EscapedBound(const std::wstring &text) {
    return text.size() * sc::kXmlEscapeWidest;
}

// Writes a record through a RecordWriter at `at`; everything it calls is inlined, so that the
// writer's position stays in a register. Returns the end of the record.
template <class Write> [[gnu::flatten]] wchar_t *WriteInto16(wchar_t *at, const Write &write) {
    RecordWriter<16> record(at);
    write(record);
    return record.End();
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with 32-byte moves of the markup, for processors with AVX2: half the moves of a record.
template <class Write>
[[gnu::flatten, gnu::target("avx2")]] wchar_t *WriteInto32(wchar_t *at, const Write &write) {
    RecordWriter<32> record(at);
    write(record);
    return record.End();
}

// True where the records are written with 32-byte moves. SC_WRITER_NO_AVX2 in the environment
// keeps the writer on its 16-byte moves, so that the tests cover them on processors with AVX2.
bool WideMoves() {
    static const bool wide = __builtin_cpu_supports("avx2") && !std::getenv("SC_WRITER_NO_AVX2");
    return wide;
}
#endif

template <class Write> wchar_t *WriteInto(wchar_t *at, const Write &write) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (WideMoves())
        return WriteInto32(at, write);
#endif
    return WriteInto16(at, write);
}

// Writes a record of at most `bound` characters (the markup and numbers of `write` at their
// widest, its texts escaped at their widest) into room made for it at once, or piece by piece
// when it is longer than such room may be.
// The bounds are set by hand beside the records they bound: a record that outgrew its bound has
// written past its room, and the writer stops there rather than hand on a damaged script (the
// tests write every record at its widest).
template <class Write> void WriteRecord(TextAppender &w, size_t bound, const Write &write) {
    if (bound <= TextAppender::kChunk) {
        wchar_t *const room = w.Room(bound);
        wchar_t *const end = WriteInto(room, write);
        if (static_cast<size_t>(end - room) > bound) {
            std::fputs("space script writer: a record outgrew its bound\n", stderr);
            std::abort();
        }
        w.Advance(end);
    } else {
        write(w);
    }
}

// The pieces of the script as the writer's printf formats wrote them: "%d" of a 32-bit value, a
// plain "%f", "%s" of a string (up to a null character), escaped or not, and "true"/"false".
template <class W> void Int(W &w, long long value) {
    w.Decimal(static_cast<int32_t>(value));
}
// A float is written from its own bits, a double as it stands: "%f" prints both as the double.
template <class W, class R> void Real(W &w, R value) {
    w.Fixed(value);
}
// True for a text holding '&', '<' or the apostrophe.
bool BreaksAttribute(std::wstring_view text) {
    for (wchar_t c : text)
        if (c == L'&' || c == L'<' || c == L'\'')
            return true;
    return false;
}
// A value the script writes raw. One holding '&', '<' or the apostrophe would break the attribute
// and leave the saved space unreadable, so such a value is escaped; every other value is written
// as it stands.
template <class W> void Text(W &w, const std::wstring &text) {
    const std::wstring_view printed = sc::AsPrinted(text);
    if (BreaksAttribute(printed))
        AppendEscaped(w, printed);
    else
        w.Append(printed);
}
template <class W> void Escaped(W &w, const std::wstring &text) {
    AppendEscapedPrinted(w, text);
}
template <class W> void Bool(W &w, bool value) {
    if (value)
        w.Literal(L"true");
    else
        w.Literal(L"false");
}
// The same after a text written in the code: the end of one attribute and the name of the next.
template <class W, size_t N> void Int(W &w, const wchar_t (&before)[N], long long value) {
    w.Literal(before);
    Int(w, value);
}
template <class W, size_t N, class R> void Real(W &w, const wchar_t (&before)[N], R value) {
    w.Literal(before);
    Real(w, value);
}
template <class W, size_t N> void Text(W &w, const wchar_t (&before)[N], const std::wstring &text) {
    w.Literal(before);
    Text(w, text);
}
template <class W, size_t N> void Escaped(W &w, const wchar_t (&before)[N], const std::wstring &text) {
    w.Literal(before);
    Escaped(w, text);
}
template <class W, size_t N> void Bool(W &w, const wchar_t (&before)[N], bool value) {
    w.Literal(before);
    Bool(w, value);
}

std::wstring_view RenderMethodWord(int method) {
    switch (method) {
    case 0:
        return L"character";
    case 1:
        return L"cartoon";
    case 2:
        return L"pencil";
    default:
        return L"";
    }
}

std::wstring_view ShadowMethodWord(int method) {
    switch (method) {
    case 0:
        return L"general";
    case 1:
        return L"mirror";
    default:
        return L"";
    }
}

// Of two values, the one "%f" writes longer.
float LongerFixed(float a, float b) {
    if (a == b)
        return a;
    wchar_t one[sc::kFixedMaxChars + 1], other[sc::kFixedMaxChars + 1];
    return sc::FormatFixed(one, a) - one >= sc::FormatFixed(other, b) - other ? a : b;
}

void WriteSpeciesAttrs(TextAppender &w, const SpeciesInfo *species, bool escapeAlias) {
    for (INT_PTR i = 0; i < species->Attributes.GetSize(); ++i) {
        auto *a = static_cast<SpeciesAttr *>(species->Attributes[i]);
        Int(w, L"<Attr Id='", a->Id);
        w.Literal(L"' Alias='");
        if (escapeAlias)
            Escaped(w, a->Alias);
        else
            Text(w, a->Alias);
        Int(w, L"' InitValue='", a->InitValue);
        Int(w, L"' MinValue='", a->MinValue);
        Int(w, L"' MaxValue='", a->MaxValue);
        w.Literal(L"'></Attr>\r\n");
    }
}

// The event definitions with their conditions and actions. Every string is escaped, also those
// the script format would let through raw: one apostrophe in a flag or method name would
// otherwise make the whole script unreadable.
void WriteEvents(TextAppender &w, const CPtrArray &events, const std::vector<bool> &regenerated,
                 bool complete) {
    for (INT_PTR i = 0; i < events.GetSize(); ++i) {
        if (regenerated[static_cast<size_t>(i)])
            continue;
        auto *d = static_cast<const SpaceEvent *>(events[i]);
        Int(w, L"<Event Id='", d->Id);
        Int(w, L"' SubId='", d->SubId);
        Escaped(w, L"' SourceStyle='", d->SourceStyle);
        Int(w, L"' SourceId='", d->SourceId);
        Int(w, L"' ParentId='", d->ParentId);
        Escaped(w, L"' Flag='", d->Flag);
        Escaped(w, L"' MainParam='", d->MainParam);
        Escaped(w, L"' SubParam='", d->SubParam);
        Real(w, L"' StartTime='", static_cast<double>(d->StartTime));
        Int(w, L"' LinkEvent='", d->LinkEvent);
        Real(w, L"' Radius='", d->Radius);
        w.Literal(L"'>\r\n");
        const std::pair<int, const CPtrArray *> lists[] = {{1, &d->StartConditions},
                                                           {2, &d->SuccessConditions}};
        for (auto &[flag, list] : lists)
            for (INT_PTR c = 0; c < list->GetSize(); ++c) {
                auto *k = static_cast<const EventCondition *>(list->GetAt(c));
                Int(w, L"<Condition Flag='", flag);
                Int(w, L"' Id='", c + 1);
                Escaped(w, L"' SourceAttr='", k->SourceAttr);
                Int(w, L"' SourceAttrID='", k->SourceAttrID);
                Escaped(w, L"' SourceFlag='", k->SourceFlag);
                Int(w, L"' SourceValue='", k->SourceValue);
                Escaped(w, L"' TargetAttr='", k->TargetAttr);
                Int(w, L"' TargetAttrID='", k->TargetAttrID);
                Escaped(w, L"' TargetFlag='", k->TargetFlag);
                Int(w, L"' TargetValue='", k->TargetValue);
                w.Literal(L"'></Condition>\r\n");
            }
        for (INT_PTR a = 0; a < d->Animations.GetSize(); ++a) {
            auto *m = static_cast<const CSS_EventAnimation *>(d->Animations[a]);
            Escaped(w, L"<Animation Method='", m->Method);
            Escaped(w, L"' TargetStyle='", m->TargetStyle);
            Int(w, L"' TargetId='", m->TargetId);
            Int(w, L"' ParentId='", m->ParentId);
            Int(w, L"' AnimationId='", m->AnimationId);
            Escaped(w, L"' ParamType='", m->ParamType);
            Escaped(w, L"' ParamSource='", m->ParamSource);
            Escaped(w, L"' MainParam='", m->MainParam);
            Escaped(w, L"' SubParam='", m->SubParam);
            Escaped(w, L"' BoneAniParam='", m->BoneAniParam);
            Escaped(w, L"' CharacterAniUrl='", m->CharacterAniUrl);
            Escaped(w, L"' ObjectAniUrl='", m->ObjectAniUrl);
            Real(w, L"' TransformX='", m->TransformX);
            Real(w, L"'  TransformY='", m->TransformY);
            Real(w, L"' TransformZ='", m->TransformZ);
            Int(w, L"' AttrID='", m->AttrID);
            Int(w, L"' AttrValue='", m->AttrValue);
            Escaped(w, L"' MediaUrl='", m->MediaUrl);
            Escaped(w, L"' ParticleUrl='", m->ParticleUrl);
            Escaped(w, L"' TextureUrl='", m->TextureUrl);
            Int(w, L"' VariableId='", m->VariableId);
            Escaped(w, L"' TargetType='", m->TargetType);
            w.Literal(L"' SelectType='");
            if (m->SelectType)
                w.Literal(L"true");
            Int(w, L"' SkinLeft='", m->SkinLeft);
            Int(w, L"' SkinTop='", m->SkinTop);
            Int(w, L"' SkinRight='", m->SkinRight);
            Int(w, L"' SkinBottom='", m->SkinBottom);
            w.Literal(L"'");
            if (complete) {
                // The host-given transform of the action, which the reader takes and the
                // script for hosts leaves out.
                Real(w, L" SizeX='", m->SizeX);
                Real(w, L"' SizeY='", m->SizeY);
                Real(w, L"' SizeZ='", m->SizeZ);
                Real(w, L"' RotateX='", m->RotateX);
                Real(w, L"' RotateY='", m->RotateY);
                Real(w, L"' RotateZ='", m->RotateZ);
                w.Literal(L"'");
            }
            w.Literal(L"></Animation>");
        }
        w.Literal(L"</Event>");
    }
}

// The key of an item of a kind word in a set of items.
uint64_t ItemKey(int kind, int id) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(kind)) << 32) | static_cast<uint32_t>(id);
}
// The word of each kind of item key, in their order: the Back, then the cluster items, as the
// kind table spells them. A record written for one kind has the word in its markup, written in
// one piece with it.
template <int Kind> constexpr auto MakeKindText() {
    static_assert(Kind >= 0 && Kind < 4);
    constexpr std::wstring_view word = sc::vocab::kItemKinds[Kind].word;
    JoinedText<word.size() + 1> out{};
    for (size_t i = 0; i < word.size(); ++i)
        out.text[i] = word[i];
    return out;
}
template <int Kind> inline constexpr auto kKindText = MakeKindText<Kind>();
template <int Kind> constexpr const auto &KindWord() {
    return kKindText<Kind>.text;
}

// Calls write with the kind (an index of the kind words) as a constant.
template <class Write> void WithKind(uint64_t kind, const Write &write) {
    switch (kind) {
    case 0:
        return write(std::integral_constant<int, 0>());
    case 1:
        return write(std::integral_constant<int, 1>());
    case 2:
        return write(std::integral_constant<int, 2>());
    default:
        return write(std::integral_constant<int, 3>());
    }
}

// True for the text of a word written in the code; compared in place, every character of the
// word's known length at once, as this runs once per definition.
template <size_t N> bool Is(const std::wstring &text, const wchar_t (&word)[N]) {
    if (text.size() != N - 1)
        return false;
    const wchar_t *const chars = text.data();
    uint32_t differ = 0;
    for (size_t i = 0; i < N - 1; ++i)
        differ |= static_cast<uint32_t>(chars[i]) ^ static_cast<uint32_t>(word[i]);
    return differ == 0;
}

// The kind (an index of the kind words) of a kind word, or -1.
int KindOf(const std::wstring &word) {
    switch (word.size()) {
    case std::size(KindWord<0>()) - 1:
        return Is(word, KindWord<0>()) ? 0 : -1;
    case std::size(KindWord<1>()) - 1:
        return Is(word, KindWord<1>()) ? 1 : -1;
    case std::size(KindWord<2>()) - 1:
        return Is(word, KindWord<2>()) ? 2 : -1;
    case std::size(KindWord<3>()) - 1:
        return Is(word, KindWord<3>()) ? 3 : -1;
    default:
        return -1;
    }
}

// True when the sorted keys hold the key; `hint` is where it is looked for first and comes back
// past where it was found (the definitions read back come in the order of the items' keys).
bool HoldsKey(const std::vector<uint64_t> &keys, size_t &hint, uint64_t key) {
    if (hint < keys.size() && keys[hint] == key) {
        ++hint;
        return true;
    }
    const auto at = std::lower_bound(keys.begin(), keys.end(), key);
    hint = static_cast<size_t>(at - keys.begin());
    if (at == keys.end() || *at != key)
        return false;
    ++hint;
    return true;
}

// True for a definition exactly as a generated start-up definition reads back: the App's one-shot
// ON_START with one LoadItem action on an item and nothing else set. The item's key comes back.
bool IsStartUpLoad(const SpaceEvent *d, uint64_t &item) {
    if (d->SubId != 1 || !Is(d->SourceStyle, L"App") || d->SourceId != -1 || d->ParentId != -1 ||
        !Is(d->Flag, L"ON_START") || !d->MainParam.empty() || !d->SubParam.empty() || d->StartTime != 0 ||
        d->LinkEvent != 0 || d->Radius != -1.0f || !d->StartConditions.IsEmpty() ||
        !d->SuccessConditions.IsEmpty() || d->Animations.GetSize() != 1)
        return false;
    static const CSS_EventAnimation fresh;
    const auto *m = static_cast<const CSS_EventAnimation *>(d->Animations[0]);
    if (!Is(m->Method, L"LoadItem") || m->ParentId != -1 || m->AnimationId != -1 || !m->Alias.empty() ||
        !m->ParamType.empty() || !m->ParamSource.empty() || !m->MainParam.empty() || !m->TargetType.empty() ||
        !m->SubParam.empty() || !m->BoneAniParam.empty() || !m->CharacterAniUrl.empty() ||
        !m->ObjectAniUrl.empty() || !m->MediaUrl.empty() || !m->ParticleUrl.empty() ||
        !m->TextureUrl.empty() || m->TextureAnimation || m->TransformX != fresh.TransformX ||
        m->TransformY != fresh.TransformY || m->TransformZ != fresh.TransformZ || m->SizeX != fresh.SizeX ||
        m->SizeY != fresh.SizeY || m->SizeZ != fresh.SizeZ || m->RotateX != fresh.RotateX ||
        m->RotateY != fresh.RotateY || m->RotateZ != fresh.RotateZ || m->AttrID != fresh.AttrID ||
        m->AttrValue != fresh.AttrValue || m->VariableId != fresh.VariableId || m->SkinLeft != 0 ||
        m->SkinTop != 0 || m->SkinRight != 0 || m->SkinBottom != 0 || m->SelectType != 0)
        return false;
    const int kind = KindOf(m->TargetStyle);
    if (kind < 0)
        return false;
    item = ItemKey(kind, m->TargetId);
    return true;
}

// The most an item record takes besides its texts and attributes: the kind word (9) twice, 12
// floats at their widest (12 * kFloatFixedMaxChars = 564), 3 truth values (15), the Id (11) and
// under 260 characters of markup.
constexpr size_t kItemBound = 1024;
// One of its attributes: "<Attr Id='%d' Value='%d'></Attr>\r\n" (52 at most).
constexpr size_t kItemAttrBound = 64;

// Inlined where it is called, so that a RecordWriter's position stays in a register.
template <int Kind, class W> inline void WriteItem(W &w, const CSS_ObjectItem &item, bool counting) {
    static constexpr auto kOpen = Join(L"<", KindWord<Kind>(), L" Id='");
    static constexpr auto kClose = Join(L"</", KindWord<Kind>(), L">\r\n");
    Int(w, kOpen.text, item.Id);
    Escaped(w, L"' Species='", item.Species);
    Escaped(w, L"' Alias='", item.Alias);
    Bool(w, L"' SpaceItem='", item.SpaceItem);
    Escaped(w, L"' FileUrl='", item.FileUrl);
    Real(w, L"' XPosition='", item.XPosition);
    Real(w, L"' YPosition='", item.YPosition);
    Real(w, L"' ZPosition='", item.ZPosition);
    if (counting) {
        // The write reports the item positions first, which may set OrgX/OrgY to X/Y (the
        // scroll is then 0): the count takes the longer of the two.
        Real(w, L"' OrgXPosition='", LongerFixed(item.OrgXPosition, item.XPosition + 0.0f));
        Real(w, L"'  OrgYPosition='", LongerFixed(item.OrgYPosition, item.YPosition + 0.0f));
    } else {
        Real(w, L"' OrgXPosition='", item.OrgXPosition);
        Real(w, L"'  OrgYPosition='", item.OrgYPosition);
    }
    Real(w, L"' OrgZPosition='", item.OrgZPosition);
    Real(w, L"' XSize='", item.XSize);
    Real(w, L"' YSize='", item.YSize);
    Real(w, L"' ZSize='", item.ZSize);
    Real(w, L"' XRotate='", item.XRotate);
    Real(w, L"' YRotate='", item.YRotate);
    Real(w, L"' ZRotate='", item.ZRotate);
    Bool(w, L"' Show='", item.Show != 0);
    w.Literal(L"'>\r\n");
    for (INT_PTR a = 0; a < item.Attributes.GetSize(); ++a) {
        const auto *attr = static_cast<const ItemAttribute *>(item.Attributes[a]);
        Int(w, L"<Attr Id='", attr->Id);
        Int(w, L"' Value='", attr->Value);
        w.Literal(L"'></Attr>\r\n");
    }
    w.Literal(kClose.text);
}

// The start-up definition made for each item: markup of under 300 characters, the kind word and
// two numbers.
constexpr size_t kStartEventBound = 512;

template <int Kind, class W> inline void WriteStartEvent(W &w, int id, int target) {
    static constexpr auto kAction =
        Join(L"' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START' "
             L"ParamType='APP_VARIABLE'>\r\n<Animation Method='LoadItem' TargetStyle='",
             KindWord<Kind>(), L"' TargetId='");
    Int(w, L"<Event Id='", id);
    Int(w, kAction.text, target);
    w.Literal(L"' ParentId='-1' Alias='' AnimationId='-1' MainParam='' SubParam=''>\r\n</Animation>\r\n"
              L"</Event>\r\n");
}

// Writes the items of a cluster of the kind `Kind` (an index of the kind words) and adds their keys
// to `keys`.
template <int Kind>
void WriteItems(TextAppender &w, const CPtrArray &items, bool counting, std::vector<uint64_t> &keys) {
    const INT_PTR count = items.GetSize();
    const void *const *list = items.GetData();
    for (INT_PTR i = 0; i < count; ++i) {
        const auto *it = static_cast<const CSS_ObjectItem *>(list[i]);
        keys.push_back(ItemKey(Kind, it->Id));
        const size_t bound = kItemBound + kItemAttrBound * static_cast<size_t>(it->Attributes.GetSize()) +
                             EscapedBound(it->Species) + EscapedBound(it->Alias) + EscapedBound(it->FileUrl);
        WriteRecord(w, bound, [&](auto &out) { WriteItem<Kind>(out, *it, counting); });
    }
}

// Writes a cluster of items of the kind `kindCode` (1 to 3 of the kind words) and adds the
// keys of its items to `keys`.
void WriteCluster(TextAppender &w, std::wstring_view cluster, std::wstring_view speciesElement, int kindCode,
                  const CPtrArray *species, const CPtrArray &items, bool objectFunctions, bool counting,
                  std::vector<uint64_t> &keys) {
    w.Char(L'<');
    w.Append(cluster);
    w.Literal(L">\r\n");
    for (INT_PTR i = 0; species && i < species->GetSize(); ++i) {
        auto *s = static_cast<SpeciesInfo *>(species->GetAt(i));
        w.Char(L'<');
        w.Append(speciesElement);
        Text(w, L" Alias='", s->Alias);
        Real(w, L"' SensorRadius='", s->SensorRadius);
        Text(w, L"'>\r\n<AliasTagInfo FontName='", s->FontName);
        Int(w, L"' FontSize='", s->FontSize);
        Bool(w, L"' FontBold='", s->FontBold);
        Bool(w, L"' Show='", s->Show);
        Int(w, L"' Align='", s->Align);
        Int(w, L"' FontColor='", s->FontColor);
        Int(w, L"' YPosition='", s->YPosition);
        Int(w, L"' XPosition='", s->XPosition);
        Int(w, L"' YSize='", s->YSize);
        Int(w, L"' XSize='", s->XSize);
        w.Literal(L"'></AliasTagInfo>");
        WriteSpeciesAttrs(w, s, true);
        w.Literal(L"</");
        w.Append(speciesElement);
        w.Literal(L">\r\n");
        if (objectFunctions) {
            const ObjectFunctionAttr &f = s->Function;
            Text(w, L"<ObjectFunctionAttr Species='", s->Alias);
            Int(w, L"' Type='", f.Type);
            Real(w, L"' GunShot='", f.GunShot);
            Int(w, L"' AccuracyType='", f.AccuracyType);
            Real(w, L"' AccuracyParam='", f.AccuracyParam);
            Int(w, L"' BuckType='", f.BuckType);
            Real(w, L"' BuckParam='", f.BuckParam);
            Int(w, L"' ChangeValue='", f.ChangeValue);
            Bool(w, L"' MultiPlayer='", f.MultiPlayer == 1);
            w.Literal(L"'>");
            for (int list = 0; list < 2; ++list) {
                const CPtrArray *parents = f.ParentList(list);
                for (INT_PTR p = 0; parents && p < parents->GetSize(); ++p) {
                    auto *pa = static_cast<ParentAttr *>(parents->GetAt(p));
                    Int(w, L"<ParentAttr Type='", pa->Type);
                    Text(w, L"' Species='", pa->Species);
                    Int(w, L"' AttrID='", pa->AttrID);
                    w.Literal(L"'></ParentAttr>");
                }
            }
            w.Literal(L"</ObjectFunctionAttr>");
        }
    }
    if (kindCode == 1)
        WriteItems<1>(w, items, counting, keys);
    else if (kindCode == 2)
        WriteItems<2>(w, items, counting, keys);
    else
        WriteItems<3>(w, items, counting, keys);
    w.Literal(L"</");
    w.Append(cluster);
    w.Literal(L">\r\n");
}

// The dialogs with their controls (those with a style), each control with its Attr and skin map.
// Texts are escaped so that any text reads back; a caption is written only when there is one.
void WriteDialogs(TextAppender &w, const CPtrArray &dialogs) {
    for (INT_PTR d = 0; d < dialogs.GetSize(); ++d) {
        const auto *dialog = static_cast<const SpaceDialog *>(dialogs[d]);
        Int(w, L"<Dialog Id='", dialog->Id);
        Escaped(w, L"' Alias='", dialog->Alias);
        Int(w, L"' XPosition='", dialog->XPosition);
        Int(w, L"' YPosition='", dialog->YPosition);
        Int(w, L"' XSize='", dialog->XSize);
        Int(w, L"' YSize='", dialog->YSize);
        Bool(w, L"' Show='", dialog->Show != 0);
        Int(w, L"' ColorR='", dialog->ColorR);
        Int(w, L"' ColorG='", dialog->ColorG);
        Int(w, L"' ColorB='", dialog->ColorB);
        Int(w, L"' Alpha='", dialog->Alpha);
        w.Literal(L"'");
        if (!dialog->Caption.empty()) {
            Escaped(w, L" Caption='", dialog->Caption);
            w.Literal(L"'");
        }
        w.Literal(L">\r\n");
        for (INT_PTR c = 0; c < dialog->Controls.GetSize(); ++c) {
            const auto *control = static_cast<const SpaceCtrl *>(dialog->Controls[c]);
            if (control->Style.empty())
                continue;
            const CtrlAttr &a = control->Attr;
            Int(w, L"<Ctrl Id='", control->Id);
            Escaped(w, L"' Style='", control->Style);
            Escaped(w, L"' Alias='", control->Alias);
            Int(w, L"' XPosition='", control->XPosition);
            Int(w, L"' YPosition='", control->YPosition);
            Int(w, L"' XSize='", control->XSize);
            Int(w, L"' YSize='", control->YSize);
            Bool(w, L"' Show='", control->Show);
            Escaped(w, L"'>\r\n<Attr Texture='", a.Texture);
            Bool(w, L"' Enable='", a.Enable);
            Bool(w, L"' Checked='", a.Checked);
            Int(w, L"' Min='", a.Min);
            Int(w, L"' Max='", a.Max);
            Int(w, L"' Border='", a.Border);
            Int(w, L"' ScrollBarWidth='", a.ScrollBarWidth);
            Int(w, L"' TextColor='", a.TextColor);
            Int(w, L"' CaretColor='", a.CaretColor);
            Int(w, L"' SelectedTextColor='", a.SelectedTextColor);
            Int(w, L"' SelectedBackColor='", a.SelectedBackColor);
            Int(w, L"' Space='", a.Space);
            Escaped(w, L"' FontName='", a.FontName);
            Int(w, L"' FontSize='", a.FontSize);
            Bool(w, L"' Bold='", a.Bold);
            Bool(w, L"' MultiLine='", a.MultiLine);
            Bool(w, L"' MultiSelect='", a.MultiSelect);
            Bool(w, L"' VScroll='", a.VScroll);
            Bool(w, L"' AutoVScroll='", a.AutoVScroll);
            Int(w, L"' Align='", a.Align);
            Bool(w, L"' LeftScroll='", a.LeftScroll);
            w.Literal(L"'>\r\n");
            for (INT_PTR k = 0; k < a.SkinMap.GetSize(); ++k) {
                const auto *entry = static_cast<const SkinMapEntry *>(a.SkinMap[k]);
                Int(w, L"<SkinMap Id='", entry->Id);
                Bool(w, L"' UseFlag='", entry->UseFlag);
                Int(w, L"' Top='", entry->Top);
                Int(w, L"' Left='", entry->Left);
                Int(w, L"' Bottom='", entry->Bottom);
                Int(w, L"' Right='", entry->Right);
                w.Literal(L"'></SkinMap>\r\n");
            }
            w.Literal(L"</Attr></Ctrl>");
        }
        w.Literal(L"</Dialog>\r\n");
    }
}

// The whole script of a space, as it stands (the writing's item report and scroll reset are the
// callers'). `counting`: only its length is wanted, for a space whose item report has not run.
void WriteScript(CSS_Space &s, TextAppender &w, bool complete, bool counting = false);

// What every write does first: the scroll goes back to 0 and the item positions are reported.
void BeginWriting(CSS_Space &s) {
    s.Render.SpaceScrollX = s.Render.SpaceScrollY = s.Render.SpaceScrollZ = 0;
    s.ReportItemPositions();
}

// The usual length of the parts of a record besides its texts: an item record with its numbers
// at their usual width, one of its attributes, the start-up definition written for an item, an
// event definition, a variable.
constexpr size_t kUsualItem = 340, kUsualItemAttr = 34, kUsualStartEvent = 290, kUsualEvent = 800,
                 kUsualVariable = 150;

// The length the script of the space is expected to take, from what its records hold: room made
// for it at once is not copied again and again as the text grows, and is not much larger than the
// text (a room larger than the text is never touched past it, but its size stays asked for while
// the room is kept). Start-up definitions read back take no room of their own: the writer makes
// them again with their items.
size_t ExpectedLength(const CSS_Space &s) {
    size_t length = 4096 + kUsualStartEvent; // the sections' markup and the Back's definition
    for (const CPtrArray *cluster : {&s.CharacterItems, &s.NpcItems, &s.ObjectItems}) {
        const void *const *list = cluster->GetData();
        for (INT_PTR i = 0; i < cluster->GetSize(); ++i) {
            const auto *it = static_cast<const CSS_ObjectItem *>(list[i]);
            length += kUsualItem + kUsualStartEvent + it->Species.size() + it->Alias.size() + it->FileUrl.size() +
                      kUsualItemAttr * static_cast<size_t>(it->Attributes.GetSize());
        }
    }
    const void *const *events = s.Events.GetData();
    for (INT_PTR i = 0; i < s.Events.GetSize(); ++i) {
        const auto *d = static_cast<const SpaceEvent *>(events[i]);
        if (d->Animations.GetSize() != 1 || !Is(d->Flag, L"ON_START"))
            length += kUsualEvent;
    }
    length += kUsualVariable * static_cast<size_t>(s.Variables.GetSize());
    return length + length / 16;
}

} // namespace

void CSS_Space::BuildSpaceScript(CSS_Space *space, std::wstring &out, bool complete) {
    if (!space || (space->BackItems.IsEmpty() && !complete))
        return;
    BeginWriting(*space);
    if (space->Released)
        return; // let go from inside the item report
    out.reserve(out.size() + ExpectedLength(*space));
    TextAppender w(out);
    WriteScript(*space, w, complete);
}

std::wstring_view CSS_Space::WriteSpaceScript(CSS_Space *space) {
    if (!space || space->BackItems.IsEmpty())
        return std::wstring_view();
    BeginWriting(*space);
    if (space->Released)
        return std::wstring_view();
    {
        // A text written before gives the length to expect without a walk over the records.
        const size_t last = space->ScriptRoom.LastLength();
        TextAppender w(space->ScriptRoom, last ? last + last / 16 : ExpectedLength(*space));
        WriteScript(*space, w, false);
    }
    return space->ScriptRoom.View();
}

void CSS_Space::SnapshotSpaceScript(CSS_Space *space, std::wstring &out) {
    if (!space)
        return;
    TextAppender w(out);
    WriteScript(*space, w, true);
}

size_t CSS_Space::CountSpaceScript(CSS_Space *space) {
    size_t length = 0;
    if (space) {
        TextAppender w(length);
        WriteScript(*space, w, false, true);
    }
    return length;
}

namespace {

void WriteScript(CSS_Space &s, TextAppender &w, bool complete, bool counting) {
    const size_t items =
        static_cast<size_t>(s.CharacterItems.GetSize() + s.NpcItems.GetSize() + s.ObjectItems.GetSize());

    Text(w, L"<SpaceInfo>\r\n<Resource StyleAlias='", s.StyleAlias);
    w.Literal(L"' RenderMethod='");
    w.Append(RenderMethodWord(s.Render.RenderMethod));
    w.Literal(L"' ShadowMethod='");
    w.Append(ShadowMethodWord(s.Render.ShadowMethod));
    Int(w, L"' SpaceWidth='", s.Render.SpaceWidth);
    Int(w, L"' SpaceHeight='", s.Render.SpaceHeight);
    w.Literal(L"'>\r\n");
    if (!s.AppSpecies.IsEmpty()) {
        w.Literal(L"<AppCluster Alias='Stagecaster App'>");
        if (SpeciesInfo *app = s.AppSpeciesInfo())
            WriteSpeciesAttrs(w, app, false);
        w.Literal(L"</AppCluster>");
    }
    Int(w, L"<FullScreen XSize='", s.FullScreenXSize);
    Int(w, L"' YSize='", s.FullScreenYSize);
    Int(w, L"' ColorBit='", s.FullScreenColorBit);
    w.Literal(L"'>\r\n</FullScreen>\r\n");
    auto *back = s.BackItems.IsEmpty() ? nullptr : static_cast<CSS_BackItem *>(s.BackItems[0]);
    if (back) {
        Text(w, L"<Back MapType='", back->MapType);
        Int(w, L"' Id='", back->Id);
        Escaped(w, L"' Species='", back->Species);
        Escaped(w, L"' Alias='", back->Alias);
        Escaped(w, L"' FileUrl='", back->MapFile);
        Real(w, L"' XPosition='", back->XPosition);
        Real(w, L"' YPosition='", back->YPosition);
        Real(w, L"' ZPosition='", back->ZPosition);
        Real(w, L"' XRotate='", back->XRotate);
        Real(w, L"' YRotate='", back->YRotate);
        Real(w, L"' ZRotate='", back->ZRotate);
        Bool(w, L"' Show='", back->Show != 0);
        w.Literal(L"'>\r\n</Back>\r\n");
    }
    // The keys of the items written, in their order (their start-up definitions follow it).
    std::vector<uint64_t> written;
    written.reserve(items + 1);
    if (back)
        written.push_back(ItemKey(0, back->Id));
    WriteCluster(w, ClusterElement(ItemKind::Character), SpeciesElement(ItemKind::Character), 1,
                 s.SpeciesList(0), s.CharacterItems, false, counting, written);
    WriteCluster(w, ClusterElement(ItemKind::NPC), SpeciesElement(ItemKind::NPC), 2, s.SpeciesList(1),
                 s.NpcItems, false, counting, written);
    WriteCluster(w, ClusterElement(ItemKind::Object), SpeciesElement(ItemKind::Object), 3, s.SpeciesList(2),
                 s.ObjectItems, true, counting, written);
    WriteDialogs(w, s.Dialogs);
    w.Literal(L"</Resource>\r\n<ResourceEvent>\r\n");
    // A start-up definition read back from an earlier script, not yet run, is the one the writer
    // makes again for its item below: it is written once, so that saving a space read from a
    // saved script gives that script again instead of one more definition per item.
    // The generated App definitions take Ids above every event definition written.
    std::vector<uint64_t> sorted; // the keys written, sorted, when they are not in order already
    const std::vector<uint64_t> *loaded = nullptr;
    size_t hint = 0;
    int next = 1;
    const INT_PTR count = s.Events.GetSize();
    const void *const *events = std::as_const(s.Events).GetData();
    std::vector<bool> regenerated(static_cast<size_t>(count), false);
    for (INT_PTR i = 0; i < count; ++i) {
        const auto *d = static_cast<const SpaceEvent *>(events[i]);
        uint64_t item = 0;
        if (IsStartUpLoad(d, item)) {
            if (!loaded) {
                loaded = &written;
                if (!std::is_sorted(written.begin(), written.end())) {
                    sorted = written;
                    std::sort(sorted.begin(), sorted.end());
                    loaded = &sorted;
                }
            }
            if (HoldsKey(*loaded, hint, item)) {
                regenerated[static_cast<size_t>(i)] = true;
                continue;
            }
        }
        if (d->Id >= next && d->Id < INT_MAX)
            next = d->Id + 1;
    }
    for (const uint64_t key : written) {
        const auto id = static_cast<int>(static_cast<uint32_t>(key));
        WithKind(key >> 32, [&](auto kind) {
            WriteRecord(w, kStartEventBound, [&](auto &out) { WriteStartEvent<kind()>(out, next, id); });
        });
        ++next;
    }
    WriteEvents(w, s.Events, regenerated, complete);
    Bool(w, L"</ResourceEvent>\r\n<MiniMeInfo Show='", s.MiniMeShow);
    Real(w, L"' XPosition='", s.MiniMeX);
    Real(w, L"' YPosition='", s.MiniMeY);
    Real(w, L"' ZPosition='", s.MiniMeZ);
    Real(w, L"' XSize='", s.MiniMeXSize);
    Real(w, L"' YSize='", s.MiniMeYSize);
    Real(w, L"' ZSize='", s.MiniMeZSize);
    w.Literal(L"'></MiniMeInfo><VariableCluster>\r\n");
    // The closing variable deletes, on reading, every variable from its Id on: it must lie
    // above the largest Id written (not the last one's), or reading the script back would
    // delete variables it holds.
    int largest = 0;
    for (INT_PTR i = 0; i < s.Variables.GetSize(); ++i) {
        auto *v = static_cast<SpaceVariable *>(s.Variables[i]);
        Int(w, L"<Variable Id='", v->Id);
        Text(w, L"' Alias='", v->Alias);
        Int(w, L"' SourceId='", v->SourceId);
        Int(w, L"' ParentId='", v->ParentId);
        Text(w, L"' TargetType='", v->TargetType);
        Text(w, L"' Species='", v->Species);
        Text(w, L"' AniUrl='", v->AniUrl);
        w.Literal(L"'></Variable>");
        largest = std::max(largest, v->Id);
    }
    Int(w, L"<Variable Id='", static_cast<int>(-(static_cast<long long>(largest) + 1)));
    w.Literal(L"' Alias='' SourceId='-1' ParentId='-1' TargetType='' Species='' AniUrl=''></Variable>"
              L"</VariableCluster></SpaceInfo>\r\n");
}

} // namespace
