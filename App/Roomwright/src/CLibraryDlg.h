// The resource library window: the style's catalogue of maps, meshes, animations, particle
// scripts and texture animations, one kind per tab, kept in the style's .lib file, with a
// preview of the selected entry.
#pragma once

#include <QDialog>
#include <string>

#include "CAddLibraryDlg.h"
#include "CObjectEditDlg.h"
#include "CObjectLib.h"
#include "CParticleDlg.h"
#include "CSpicesSelectDlg.h"
#include "CTextureDlg.h"
#include "ResourceLibrary.h"

class CRoomwrightDlg;
class QListWidget;
class QTabBar;

class CLibraryDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLibraryDlg(QWidget *parent = nullptr);
    bool Create(CRoomwrightDlg *owner);
    // Creates the preview page and shows the current tab; run once, before the window first shows.
    void OnInitDialog();
    bool Initialised() const { return initialised_; }

    // Sets the library file and reads it. A file that is not a whole library is reported and
    // is never written over.
    void SetLibraryPath(const std::wstring &path);
    const std::wstring &LibraryPath() const { return path_; }
    void ReadLibrary();
    void WriteLibrary();

    void SelectTab(int tab);
    void SelectEntry(int index);
    void AddEntry(const LibraryEntry &entry);
    void RemoveEntry();
    void OnAdd();
    void OnExecute();
    void OnDblclkList();
    // "Edit Particle" / "Edit Texture": opens the selected particle script or texture animation
    // on its page.
    void OnEditParticle();
    // Writes the script to the current particle path and returns to the preview.
    void SaveParticleScript(const std::wstring &text);
    // "Edit": shows the object edit page.
    void OnEditObject();
    // Writes the animation to the current texture path and returns to the preview.
    void SaveTextureAnimation(const rw::TextureAnimation &animation);
    std::wstring StyleAlias() const { return Style(); }
    CTextureDlg &TexturePage() { return texture_; }
    CParticleDlg &ParticlePage() { return particle_; }
    CObjectEditDlg &ObjectEditPage() { return objectEdit_; }
    // Empties the mesh and animation paths and hides the window.
    void ClearPreview();

    int CurrentTab() const { return tab_; }
    const rw::ResourceLibrary &Entries() const { return library_; }
    const rw::PreviewPaths &Paths() const { return paths_; }
    QListWidget *List() const { return list_; }
    QTabBar *Tabs() const { return tabs_; }
    CAddLibraryDlg &AddDialog() { return add_; }
    CObjectLib &Preview() { return preview_; }
    CSpicesSelectDlg &SpeciesPicker() { return species_; }

public slots:
    void accept() override { add_.hide(); }
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Drags an entry of the Map or Mesh tab from the list to the item explorer.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::wstring Style() const;
    std::wstring *Path(int tab);
    void FillList(int selection);
    // Back to the preview: the edit pages hidden, the preview's engine view shown.
    void ShowPreviewPage();
    // Hands the sections the action editor offers to the main window.
    void PublishSections();

    CRoomwrightDlg *owner_ = nullptr;
    rw::ResourceLibrary library_;
    std::wstring path_;
    bool writable_ = true;
    bool initialised_ = false;
    int tab_ = 0;
    int dragSource_ = -1;
    rw::PreviewPaths paths_;
    QListWidget *list_ = nullptr;
    QTabBar *tabs_ = nullptr;
    QWidget *page_ = nullptr;
    CAddLibraryDlg add_;
    CObjectLib preview_;
    CSpicesSelectDlg species_;
    CTextureDlg texture_;
    CParticleDlg particle_;
    CObjectEditDlg objectEdit_;
};
