// The name tag drawn over an item: its font and its rectangle relative to the item's screen
// position.
#pragma once

#include "base/types.h"

#include <memory>
#include <string>

struct ID3DXFont;
struct ID3DXSprite;
struct IDirect3DDevice9;

struct NameTagFont {
    ID3DXFont *Font = nullptr; // owned
    std::wstring FontName = L"Arial";
    int FontSize = 8;  // points
    int Align = 0;     // 1 centred, 2 right, otherwise left
    int FontColor = 0; // red in the lowest byte, green in the second, blue in the third
    BYTE FontBold = 0;
    BYTE Show = 1;
    // Left, top, right and bottom edge of the tag rectangle.
    int XPosition = 0;
    int YPosition = 0;
    int XSize = 150;
    int YSize = 20;
    // What Font was made from by CreateNameTagFont (its device, height, weight and face), so
    // that UpdateNameTagFont knows it without asking the font. The face is held once for every
    // tag that shares the font (null until a font is made).
    struct Made {
        const ID3DXFont *font = nullptr;
        const IDirect3DDevice9 *device = nullptr;
        int height = 0;
        bool bold = false;
        std::shared_ptr<const std::wstring> face;
    } MadeFrom;
};

// The screen's vertical pixels per inch used for point sizes.
int NameTagPixelsPerInch();
// The largest name-tag size in points either way; larger sizes are drawn at this size.
inline constexpr int kNameTagMaxPoints = 500;
// The font height for a size in points: -(points x pixels per inch / 72), truncated, with the
// points clamped to +-kNameTagMaxPoints.
int NameTagFontHeight(int points, int pixelsPerInch);

// (Re)creates the tag's font on the device; the font stays null on failure.
HRESULT CreateNameTagFont(NameTagFont *tag, IDirect3DDevice9 *device);
// As CreateNameTagFont, but a font the tag holds that is on the device and made from what the
// tag describes now is kept: the new one would draw the same. Without one, the font of `like`
// (another tag) is shared when it was made on the device from what this tag describes.
HRESULT UpdateNameTagFont(NameTagFont *tag, IDirect3DDevice9 *device, const NameTagFont *like = nullptr);
void FreeNameTagFont(NameTagFont *tag);
// Whether the two tags describe the same font (face as a font keeps it, size and weight).
bool SameTagFont(const NameTagFont &a, const NameTagFont &b);
// Draws the text into the tag rectangle moved by (x, y), when the tag has a font and is shown:
// through the font's own sprite, or queued on `sprite` when one is given (begun by the caller).
void DrawNameTag(NameTagFont *tag, const std::wstring &text, int x, int y, ID3DXSprite *sprite = nullptr);

// Name tags drawn one after another through one sprite: each tag's glyphs are ordered as the
// font's own sprite orders them, and they are drawn when the batch ends (or every kTagsPerDraw
// tags), each run of one glyph page in one draw, with the device state the tags drawn one by one
// have. The picture is theirs;
// nothing else may draw on the device while the batch is open. Without a sprite (or when it
// cannot begin) each tag is drawn on its own.
class NameTagBatch {
public:
    explicit NameTagBatch(ID3DXSprite *sprite) : sprite_(sprite) {}
    NameTagBatch(const NameTagBatch &) = delete;
    NameTagBatch &operator=(const NameTagBatch &) = delete;
    ~NameTagBatch() { End(); }
    void Draw(NameTagFont *tag, const std::wstring &text, int x, int y);
    // Draws what is queued and gives the device its state back; the next tag begins anew.
    void End();
    // The tags queued before they are drawn (and the batch begun anew).
    static constexpr int kTagsPerDraw = 256;

private:
    ID3DXSprite *sprite_;
    bool begun_ = false;
    int queued_ = 0; // tags queued since the batch began
};
// The text format flags of an alignment value.
DWORD NameTagFormat(int align);
// The opaque colour of a tag colour value.
D3DCOLOR NameTagColor(int fontColor);
