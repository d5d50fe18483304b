// The "Space" group and the scroll bars: render and shadow style, the size of the engine's view,
// the scroll offsets; the mini-me and full-screen settings; and the import of files into the
// style's resource folders.
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>

#include "CRoomwrightDlg.h"
#include "EditorMessage.h"
#include "FormatText.h"
#include "ResourceImport.h"
#include "base/strings.h"

using namespace rw;

namespace {

// Every import needs a style to copy into, so all sixteen follow the style (Models, Scripts, AAS
// and Movie included: without a style they would copy into Resource\<folder>).
const int kImportItems[] = {
    ID_IMPORT_CTRL,           ID_IMPORT_MAP_CHA,        ID_IMPORT_MAP_IMAGE,     ID_IMPORT_BSP,
    ID_IMPORT_BSP_IMAGE,      ID_IMPORT_MESH_CHA,       ID_IMPORT_MESH_IMAGE,    ID_IMPORT_PARTICLE_SCRIPT,
    ID_IMPORT_PARTICLE_IMAGE, ID_IMPORT_TEXTURE_SCRIPT, ID_IMPORT_TEXTURE_IMAGE, ID_IMPORT_WAV,
    ID_IMPORT_BSP_MODELS,     ID_IMPORT_BSP_SCRIPTS,    ID_IMPORT_AAS,           ID_IMPORT_MOVIE};

// Labels and patterns alternate, each closed by a bar, so an added type needs both parts here and
// its extension in the list below.
const wchar_t kImageFilter[] =
    L"Image Files(*.bmp)|*.bmp|Image Files(*.dds)|*.dds|Image Files(*.hdr)|*.hdr|Image Files(*.jpg)|*.jpg|"
    L"Image Files(*.jpeg)|*.jpeg|Image Files(*.jpe)|*.jpe|Image Files(*.pfm)|*.pfm|Image Files(*.png)|*.png|"
    L"Image Files(*.tga)|*.tga|All Files(*.*)|*.*|";
const wchar_t kImageExtension[] = L".bmp|.dds|.hdr|.jpg|.jpeg|.jpe|.pfm|.png|.tga|*.*|";

// One import command: the menu id that starts it, the dialog's filter and default extension, and
// the target folder within the style's resources.
struct ImportKind {
    int id;
    const wchar_t *filter, *extension, *folder;
};

// Rows are found by id, so their order is free. A new import needs a row here and an entry in
// kImportItems; without the row the command does nothing, and without the entry UpdateMenus leaves
// its menu item alone.
const ImportKind kImports[] = {
    {ID_IMPORT_CTRL,
     L"Image Files(*.bmp)|*.bmp|Image Files(*.jpg)|*.jpg|Image Files(*.jpeg)|*.jpeg|Image Files(*.jpe)|*.jpe|"
     L"Image Files(*.png)|*.png|All Files(*.*)|*.*|",
     L".bmp|.jpg|.jpeg|.jpe|.png|*.*|", L"CtrlSkin"},
    {ID_IMPORT_WAV, L"Sound Files(*.wav)|*.wav|All Files(*.*)|*.*|", L".wav|*.*|", L"Wav"},
    {ID_IMPORT_MOVIE,
     L"Movie Files(*.avi)|*.avi|Movie Files(*.asf)|*.asf|Movie Files(*.mpg)|*.mpg|Movie Files(*.peg)|*.mpeg|"
     L"All Files(*.*)|*.*|",
     L".avi|.asf|.mpg|.mpeg|*.*|", L"Movie"},
    {ID_IMPORT_MESH_CHA,
     L"Mesh Files (*.cha)|*.cha|BoneAnimation File (*.ani)|*.ani|TrandformAnimation File (*.obj)|*.obj|"
     L"All Files(*.*)|*.*|",
     L".cha|.ani|.obj|*.*|", L"Mesh"},
    {ID_IMPORT_PARTICLE_SCRIPT, L"Particle Script Files (*.par)|*.par|All Files(*.*)|*.*|", L".par|*.*|",
     L"Particle"},
    {ID_IMPORT_TEXTURE_SCRIPT, L"Texture Script Files (*.Img)|*.Img|All Files(*.*)|*.*|", L".Img|*.*|",
     L"Texture"},
    {ID_IMPORT_BSP, L"BSP Files (*.bsp)|*.bsp|", L".bsp|", L"Map\\bsp\\maps"},
    {ID_IMPORT_AAS, L"AAS Files (*.aas)|*.aas|", L".aas|", L"Map\\bsp\\maps"},
    {ID_IMPORT_BSP_SCRIPTS, L"Script Files (*.shader)|*.shader|", L".shader|", L"Map\\bsp\\scripts"},
    {ID_IMPORT_MAP_CHA, L"Mesh Files (*.cha)|*.cha|", L".cha|", L"Map"},
    {ID_IMPORT_MESH_IMAGE, kImageFilter, kImageExtension, L"Mesh\\textures"},
    {ID_IMPORT_PARTICLE_IMAGE, kImageFilter, kImageExtension, L"Particle\\Img"},
    {ID_IMPORT_BSP_IMAGE, kImageFilter, kImageExtension, L"Map\\bsp\\textures"},
    {ID_IMPORT_BSP_MODELS, kImageFilter, kImageExtension, L"Map\\bsp\\models"},
    {ID_IMPORT_MAP_IMAGE, kImageFilter, kImageExtension, L"Map\\textures"},
    {ID_IMPORT_TEXTURE_IMAGE, kImageFilter, kImageExtension, L"Texture\\Img"},
};

} // namespace

void CRoomwrightDlg::OnRenderChange() {
    // An empty message means the selection has nothing to send, so the engine is left as it is.
    const std::wstring xml = RenderMethodMessage(ComboSelection(IDC_RENDER_COMBO));
    if (!xml.empty())
        view_.ResetView(xml);
}

void CRoomwrightDlg::OnShadowChange() {
    const std::wstring xml = ShadowMethodMessage(ComboSelection(IDC_SHADOW_COMBO));
    if (!xml.empty())
        view_.ResetView(xml);
}

// Reads the size from the edits, limits it, writes it back and then tells both the control and the
// engine. The limited size is shown again so that the edits agree with what was sent: 900 x 400
// becomes 795 x 400.
void CRoomwrightDlg::SendSpaceSize() {
    UpdateData(TRUE);
    int width = TextToInt(panel_.SpaceWidth);
    int height = TextToInt(panel_.SpaceHeight);
    // Only the upper end is limited here. A width of -5 stays -5 in the edit and in the message,
    // while the control gets 0.
    width = std::min(width, SPaceView::kMaxSpaceWidth);
    height = std::min(height, SPaceView::kMaxSpaceHeight);
    panel_.SpaceWidth = FormatText(L"%d", width);
    panel_.SpaceHeight = FormatText(L"%d", height);
    UpdateData(FALSE);
    // A negative size has no window to show; the control keeps at least nothing.
    view_.Control().setGeometry(0, 0, std::max(0, width), std::max(0, height));
    view_.ResetView(SpaceSizeMessage(width, height));
}

namespace {

// A line step or thumb move of a bar, not past its range's ends; true at the end of a scroll.
bool StepBar(QScrollBar *bar, int code, int position) {
    switch (code) {
    case kSbLineUp:
        // The lower end is taken as the negated maximum, so the bar's range is expected to lie
        // evenly around zero. With a maximum of 100, a step up from -98 stops at -100.
        bar->setValue(std::max(bar->value() - 5, -bar->maximum()));
        return false;
    case kSbLineDown:
        bar->setValue(std::min(bar->value() + 5, bar->maximum()));
        return false;
    case kSbThumbTrack:
        bar->setValue(position);
        return false;
    default:
        // Steps and thumb moves return false, so the engine is not sent a message for each of
        // them; the callers send one when the scroll ends. Other codes change nothing.
        return code == kSbEndScroll;
    }
}

} // namespace

void CRoomwrightDlg::OnHScroll(int code, int position) {
    auto *bar = ControlAs<QScrollBar>(IDC_HSCROLL);
    if (!StepBar(bar, code, position))
        return;
    spaceScroll_[0] = static_cast<float>(bar->value());
    SendSpaceScroll();
}

void CRoomwrightDlg::OnVScroll(int code, int position) {
    auto *bar = ControlAs<QScrollBar>(IDC_VSCROLL);
    if (!StepBar(bar, code, position))
        return;
    // The vertical bar serves two offsets: slot 1 in X-Y mode and slot 2 in X-Z mode. Slot 0
    // belongs to the horizontal bar.
    spaceScroll_[scrollAxis_ == 0 ? 1 : 2] = static_cast<float>(bar->value());
    SendSpaceScroll();
}

void CRoomwrightDlg::SendSpaceScroll() {
    view_.ResetView(SpaceScrollMessage(static_cast<int>(spaceScroll_[0]), static_cast<int>(spaceScroll_[1]),
                                       static_cast<int>(spaceScroll_[2])));
}

// Offsets, bars, axis and button text are reset together, since the vertical bar's meaning depends
// on the axis. The engine is told once, after all of them agree.
void CRoomwrightDlg::ResetSpaceScroll() {
    spaceScroll_[0] = spaceScroll_[1] = spaceScroll_[2] = 0.0f;
    ControlAs<QScrollBar>(IDC_HSCROLL)->setValue(0);
    ControlAs<QScrollBar>(IDC_VSCROLL)->setValue(0);
    scrollAxis_ = 0;
    ControlAs<QPushButton>(IDC_SCROLL_AXIS)->setText(QStringLiteral("X-Y Scroll"));
    SendSpaceScroll();
}

void CRoomwrightDlg::OnInitScrollPosition() {
    ResetSpaceScroll();
}

// Switches which stored offset the vertical bar stands for. With offsets of 20 for Y and -35 for
// Z, going to X-Z moves the bar from 20 to -35. The offsets themselves do not change, so no scroll
// message is sent here.
void CRoomwrightDlg::OnScrollAxis() {
    auto *button = ControlAs<QPushButton>(IDC_SCROLL_AXIS);
    auto *bar = ControlAs<QScrollBar>(IDC_VSCROLL);
    if (scrollAxis_ == 0) {
        scrollAxis_ = 1;
        button->setText(QStringLiteral("X-Z Scroll"));
        bar->setValue(static_cast<int>(spaceScroll_[2]));
    } else {
        scrollAxis_ = 0;
        button->setText(QStringLiteral("X-Y Scroll"));
        bar->setValue(static_cast<int>(spaceScroll_[1]));
    }
}

void CRoomwrightDlg::SendMiniMeInfo() {
    view_.ResetView(MiniMeMessage(MiniMe));
}

void CRoomwrightDlg::SendFullScreenInfo() {
    view_.ResetView(FullScreenMessage(FullScreen));
}

// Has to be called when a style is opened or closed, so that the import items follow it.
void CRoomwrightDlg::UpdateMenus(bool styleOpen) {
    for (int id : kImportItems)
        EnableMenu(id, styleOpen);
}

// An id without a row in kImports falls through the loop and nothing happens.
void CRoomwrightDlg::ImportCommand(int id) {
    for (const ImportKind &kind : kImports)
        if (kind.id == id)
            ImportToResource(kind.filter, kind.extension, kind.folder);
}

// Returns how many files were copied; 0 also stands for no open style or a cancelled dialog.
int CRoomwrightDlg::ImportToResource(const std::wstring &filter, const std::wstring &defaultExtension,
                                     const std::wstring &folder) {
    // Without a style there is no folder to import into; the copy would land in Resource\<folder>.
    if (StyleAlias.empty()) {
        EditorMessageBox(L"Open a space style before importing resources!");
        return 0;
    }
    const std::vector<std::wstring> files = EditorOpenFilesDialog(filter, defaultExtension, BaseDirectory);
    if (files.empty())
        return 0;
    int copied = 0;
    std::wstring report;
    // A file that was not copied does not end the loop. Of three files with one already there, two
    // are counted and one line goes into the report.
    for (const ImportOutcome &outcome : ImportFiles(files, StyleAlias, folder)) {
        if (outcome.Status == ImportOutcome::Copied) {
            ++copied;
            continue;
        }
        if (outcome.Status == ImportOutcome::AlreadyThere)
            report += FormatText(L"%s is already there and was kept.\r\n", Sz(outcome.Target));
        else
            report += FormatText(L"%s could not be copied to %s (%s).\r\n", Sz(outcome.Source),
                                 Sz(outcome.Target), Sz(sc::Utf8ToWide(outcome.Error)));
    }
    // The problems are collected and shown in a single box, so a large import does not stop the
    // author once for each file.
    if (!report.empty())
        EditorMessageBox(report);
    return copied;
}
