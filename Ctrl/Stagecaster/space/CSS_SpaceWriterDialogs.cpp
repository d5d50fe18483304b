// Writing the space script's in-scene dialogs with their controls.
#include "space/ScriptRecords.h"
#include "space/SkinMapEntry.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"
#include "base/collections.h"

namespace spacescript {

// The dialogs with their controls (those with a style), each control with its Attr and skin map.
// Texts are escaped so that any text reads back; a caption is written only when there is one.
void WriteDialogs(TextAppender &w, const CPtrArray &dialogs) {
    // An event script's dialogs come out one after another in array order, each as its own element
    // holding its controls. An empty array writes nothing.
    for (INT_PTR d = 0; d < dialogs.GetSize(); ++d) {
        const auto *dialog = static_cast<const SpaceDialog *>(dialogs[d]);
        // The literal passed with a value also carries the closing quote of the attribute before
        // it, so the calls form a chain: Id 3 with Alias "a" gives Id='3' Alias='a'. A new
        // attribute belongs in the middle of the chain, with a literal that starts with a quote
        // and a space.
        Int(w, L"<Dialog Id='", dialog->Id);
        Escaped(w, L"' Alias='", dialog->Alias);
        Int(w, L"' XPosition='", dialog->XPosition);
        Int(w, L"' YPosition='", dialog->YPosition);
        Int(w, L"' XSize='", dialog->XSize);
        Int(w, L"' YSize='", dialog->YSize);
        // Show is a number here, so any nonzero value counts as shown.
        Bool(w, L"' Show='", dialog->Show != 0);
        Int(w, L"' ColorR='", dialog->ColorR);
        Int(w, L"' ColorG='", dialog->ColorG);
        Int(w, L"' ColorB='", dialog->ColorB);
        Int(w, L"' Alpha='", dialog->Alpha);
        // Alpha's quote is closed on its own because the Caption after it is optional.
        w.Literal(L"'");
        if (!dialog->Caption.empty()) {
            // With the quote before it already closed, this literal starts with a space, and the
            // caption closes its own quote. The tag then ends the same way with or without a
            // caption.
            Escaped(w, L" Caption='", dialog->Caption);
            w.Literal(L"'");
        }
        w.Literal(L">\r\n");
        for (INT_PTR c = 0; c < dialog->Controls.GetSize(); ++c) {
            const auto *control = static_cast<const SpaceCtrl *>(dialog->Controls[c]);
            // The test stands before the first write for the control, so a skipped one leaves no
            // open tag behind.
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
            // One literal closes Show's quote, ends the Ctrl start tag and opens Attr. Further
            // Ctrl attributes must come before this line.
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
            // The array order is kept, and it matters when an Id occurs twice: SkinRect takes the
            // last entry with an Id, while SetCtrlImageInfo changes the first entry of the map.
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
            // Both elements are closed here also when the skin map is empty.
            w.Literal(L"</Attr></Ctrl>");
        }
        w.Literal(L"</Dialog>\r\n");
    }
}

} // namespace spacescript
